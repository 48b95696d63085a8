#include "shell/gtk/page_bridge.h"

#include <nlohmann/json.hpp>

namespace {

// A reply from the shell is the JSON text of the answer, parsed here once, or {error: text}.
// Event callbacks receive {event, payload}; `listen` returns the function that unsubscribes.
// __emit answers how many callbacks it reached (the shell closes the window on a close request
// nobody listens to).
constexpr std::string_view kScriptStart = R"JS((() => {
  if (window.__TAVRIN__) return;
  const secret = )JS";

constexpr std::string_view kScriptRest = R"JS(;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavrin;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const listeners = new Map();
  const errorText = (error) =>
    typeof error === "string" ? error : error && error.message ? error.message : String(error);
  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return post({ cmd: String(cmd), args: text === undefined ? "{}" : text, secret }).then(
      (reply) => {
        if (typeof reply === "string") return JSON.parse(reply);
        throw reply && typeof reply.error === "string" ? reply.error : errorText(reply);
      },
      () => {
        // No reply came back (the shell dropped it or the message never arrived): the outcome
        // is unknown, so the failure carries no text of the core's.
        throw null;
      });
  }
  function listen(event, callback) {
    let entries = listeners.get(event);
    if (!entries) {
      entries = new Set();
      listeners.set(event, entries);
    }
    const entry = { callback };
    entries.add(entry);
    return () => {
      entries.delete(entry);
    };
  }
  function emit(event, payload) {
    const entries = listeners.get(event);
    if (!entries) return 0;
    let reached = 0;
    for (const entry of [...entries]) {
      reached += 1;
      try {
        entry.callback({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
    return reached;
  }
  Object.defineProperty(window, "__TAVRIN__", {
    value: Object.freeze({ invoke, listen, isDesktopShell: true, __emit: emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

}  // namespace

std::string page_bridge_script(std::string_view secret) {
    return std::string(kScriptStart) + nlohmann::json(std::string(secret)).dump() +
           std::string(kScriptRest);
}
