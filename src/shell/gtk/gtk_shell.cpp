// The GTK 3 + WebKitGTK 4.1 backend of the desktop shell.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <spawn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "payload/utf8.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/uuid.h"
#include "platform/wiped_text.h"
#include "shell/assets.h"
#include "shell/gtk/page_bridge.h"
#include "shell/gtk/script_garbage.h"
#include "shell/permissions.h"
#include "shell/shell.h"

extern char** environ;

namespace {

constexpr const char* kScheme = "tavrin";
constexpr const char* kStartUri = "tavrin://localhost/";
constexpr std::string_view kWindowCommandPrefix = "plugin:window|";
constexpr std::string_view kEventResized = "tavrin-window-resized";
constexpr std::string_view kEventCloseRequested = "tavrin-window-close-requested";
// A page that has not taken a close request within this time (its script hung, say) is not asked
// any more: the window closes, so that a stuck page never keeps the user from closing it.
constexpr guint kCloseUnansweredSeconds = 10;
// The time from a whole-workspace answer to the page's collection: the page parses the answer,
// builds the part it keeps and shows it in well under this on a large workspace.
constexpr guint kPageGarbageDelayMs = 2000;

// True for tavrin://localhost with any path: the only documents the command channel answers.
bool is_own_uri(const char* uri) {
    if (uri == nullptr) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return false;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    const bool own = scheme != nullptr && g_ascii_strcasecmp(scheme, kScheme) == 0 &&
                     host != nullptr && g_ascii_strcasecmp(host, "localhost") == 0 &&
                     g_uri_get_userinfo(parsed) == nullptr && g_uri_get_port(parsed) == -1;
    g_uri_unref(parsed);
    return own;
}

// Addresses an external link may open in the user's browser.
bool opens_externally(const char* uri) {
    if (uri == nullptr) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return false;
    const std::string scheme = g_uri_get_scheme(parsed) ? g_uri_get_scheme(parsed) : "";
    const char* host = g_uri_get_host(parsed);
    const bool web = (scheme == "https" || scheme == "http") && host != nullptr && host[0] != 0 &&
                     g_uri_get_userinfo(parsed) == nullptr;
    g_uri_unref(parsed);
    return web || scheme == "mailto";
}

// Runs in the JavaScript context of a received message (the shell's own, not the page's): null
// for a well-formed text, else its UTF-16 code units, which no UTF-8 conversion carries whole.
constexpr const char* kCodeUnitsOfIllFormed = R"JS((function (text) {
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i++;
        continue;
      }
    }
    if (unit < 0xD800 || unit > 0xDFFF) continue;
    const units = [];
    for (let j = 0; j < text.length; j++) units.push(text.charCodeAt(j));
    return units;
  }
  return null;
}))JS";

void append_wtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A text of the page as bytes, every character kept: a NUL stays a NUL, and a lone surrogate is
// written in its three-byte surrogate form, which is not UTF-8, so that the receiver refuses
// the whole text instead of reading the part before it. None when the value is not a string.
std::optional<std::string> read_page_text(JSCValue* value) {
    if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
    JSCContext* js = jsc_value_get_context(value);
    auto* check = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(js), "tavrin-text-check"));
    if (check == nullptr) {
        check = jsc_context_evaluate(js, kCodeUnitsOfIllFormed, -1);
        g_object_set_data_full(G_OBJECT(js), "tavrin-text-check", check, g_object_unref);
    }
    JSCValue* units = jsc_value_function_call(check, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    std::string text;
    if (units != nullptr && jsc_value_is_array(units)) {
        JSCValue* length_value = jsc_value_object_get_property(units, "length");
        const int length = jsc_value_to_int32(length_value);
        g_object_unref(length_value);
        std::uint32_t pending_high = 0;
        for (int i = 0; i < length; ++i) {
            JSCValue* item = jsc_value_object_get_property_at_index(units, static_cast<guint>(i));
            const auto unit = static_cast<std::uint32_t>(jsc_value_to_int32(item));
            g_object_unref(item);
            if (pending_high != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
                append_wtf8(text, 0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00));
                pending_high = 0;
                continue;
            }
            if (pending_high != 0) append_wtf8(text, pending_high);
            pending_high = 0;
            if (unit >= 0xD800 && unit <= 0xDBFF)
                pending_high = unit;
            else
                append_wtf8(text, unit);
        }
        if (pending_high != 0) append_wtf8(text, pending_high);
    } else {
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        text.assign(data != nullptr ? data : "", size);
        g_bytes_unref(bytes);
    }
    if (units != nullptr) g_object_unref(units);
    return text;
}

// A name or argument text the channel hands on: valid UTF-8 without a NUL.
bool is_clean_text(std::string_view text) {
    return text.find('\0') == std::string_view::npos && payload::is_valid_utf8(text);
}

// Constant-time comparison, so that the answer time tells nothing about the secret.
bool same_secret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

// A pending reply to one script message. Answered at most once, from any thread; the WebKit
// objects are only touched on the main thread.
class PendingReply {
    // An answer from this size on is a whole-workspace read.
    static constexpr std::size_t kLargeAnswerBytes = 4 << 20;

  public:
    // `crossed_large` runs on the main thread once a whole-workspace answer has crossed.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* js,
                 std::function<void()> crossed_large)
        : reply_(webkit_script_message_reply_ref(reply)),
          js_(JSC_CONTEXT(g_object_ref(js))),
          crossed_large_(std::move(crossed_large)) {}

    ~PendingReply() {
        if (answered_.exchange(true)) return;
        // Never answered (a restart): release the objects on the main thread.
        auto* objects = new std::pair<WebKitScriptMessageReply*, JSCContext*>(reply_, js_);
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* pair = static_cast<std::pair<WebKitScriptMessageReply*, JSCContext*>*>(data);
                webkit_script_message_reply_unref(pair->first);
                g_object_unref(pair->second);
                delete pair;
                return G_SOURCE_REMOVE;
            },
            objects, nullptr);
    }

    // A text with characters beyond ASCII (a title, say) would become a two-byte string in
    // JavaScriptCore, converted on the main thread, copied into the reply and read again in the
    // page at twice its size; the same value written in ASCII alone stays at one byte a
    // character all the way. It is rewritten here, on the thread that answers.
    void answer(tl::expected<std::string, std::string> result) {
        if (answered_.exchange(true)) return;
        if (result) {
            if (auto ascii = payload::ascii_json_text(*result)) *result = std::move(*ascii);
        }
        auto* job = new Job{reply_, js_, std::move(result), std::move(crossed_large_)};
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &PendingReply::deliver, job,
                                   nullptr);
    }

  private:
    struct Job {
        WebKitScriptMessageReply* reply;
        JSCContext* js;
        tl::expected<std::string, std::string> result;
        std::function<void()> crossed_large;
    };

    // An answer crosses as its JSON text, a string the bridge parses once; a failure as an
    // object {error: text}. A string is the cheapest value the reply carries (an object built
    // here from the text costs far more to serialize), and the text is handed to JavaScriptCore
    // from the answer's own buffer.
    static gboolean deliver(gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        JSCValue* value = nullptr;
        const bool large = job->result && job->result->size() >= kLargeAnswerBytes;
        if (job->result) {
            value = string_value(job->js, std::move(*job->result));
        } else {
            JSCValue* text = string_value(job->js, std::move(job->result.error()));
            value = jsc_value_new_object(job->js, nullptr, nullptr);
            jsc_value_object_set_property(value, "error", text);
            g_object_unref(text);
        }
        webkit_script_message_reply_return_value(job->reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(job->reply);
        if (large) {
            release_answer_memory_when_idle(job->js);
            if (job->crossed_large) job->crossed_large();
        } else {
            g_object_unref(job->js);
        }
        return G_SOURCE_REMOVE;
    }

    // A whole-workspace answer leaves two things behind once it has crossed. Its text stays in
    // the script context of the reply, which collects its garbage only as it allocates, and in
    // this process it allocates next to nothing: tens of megabytes per answer would stay for
    // minutes. And building it left a large freed heap with the allocator, which keeps it. The
    // context collects at once, and the free part of the heap goes back to the system.
    static void release_answer_memory_when_idle(JSCContext* js) {
        g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer data) -> gboolean {
                auto* context = static_cast<JSCContext*>(data);
                collect_script_garbage(context);
                g_object_unref(context);
                malloc_trim(0);
                return G_SOURCE_REMOVE;
            },
            js, nullptr);
    }

    // Every byte kept, a NUL included.
    static JSCValue* string_value(JSCContext* js, std::string text) {
        auto* owned = new std::string(std::move(text));
        GBytes* bytes = g_bytes_new_with_free_func(
            owned->data(), owned->size(),
            [](gpointer held) { delete static_cast<std::string*>(held); }, owned);
        JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
        g_bytes_unref(bytes);
        return value;
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* js_;
    std::function<void()> crossed_large_;
    std::atomic<bool> answered_{false};
};

std::string js_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

class Desktop final : public ShellHandle {
  public:
    Desktop(const AppContext& context, ShellHooks hooks, std::vector<std::string> arguments)
        : context_(context),
          hooks_(std::move(hooks)),
          arguments_(std::move(arguments)),
          secret_(new_uuid_v4() + new_uuid_v4()) {
        for (const auto& argument : arguments_)
            automation_ = automation_ || argument == "--automation";
    }

    tl::expected<void, ShellFailure> run() {
        int argc = 1;
        char* argv0 = arguments_.empty() ? const_cast<char*>("tavrin") : arguments_[0].data();
        char** argv = &argv0;
        g_set_prgname(context_.identifier.c_str());
        g_set_application_name(context_.product_name.c_str());
        if (!gtk_init_check(&argc, &argv)) {
            return tl::unexpected(
                ShellFailure{ShellFailure::Kind::could_not_start, "cannot open the display"});
        }
        auto created = create_window();
        if (!created) return tl::unexpected(created.error());
        auto ready = hooks_.setup(*this);
        if (!ready) {
            gtk_widget_destroy(window_);
            return tl::unexpected(ShellFailure{ShellFailure::Kind::setup_failed, ready.error()});
        }
        webkit_web_view_load_uri(view_, kStartUri);
        gtk_widget_show_all(window_);
        gtk_main();
        return {};
    }

    void emit_event(std::string_view event, std::string_view payload_json) override {
        emit_event_then(event, payload_json, nullptr);
    }

    tl::expected<void, std::string> restart() override {
        std::vector<char*> argv;
        for (auto& argument : arguments_) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        const int failed =
            posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
        if (failed != 0) {
            return tl::unexpected(std::string("could not restart: ") + g_strerror(failed));
        }
        g_idle_add(
            [](gpointer data) -> gboolean {
                static_cast<Desktop*>(data)->destroy_window();
                return G_SOURCE_REMOVE;
            },
            this);
        return {};
    }

  private:
    using EmitDone = void (*)(Desktop&, int reached);

    struct EmitJob {
        Desktop* desktop;
        std::string script;
        EmitDone done;
    };

    // Runs the page's listeners on the main thread; `done` learns how many callbacks ran
    // (0 when the page could not be reached).
    void emit_event_then(std::string_view event, std::string_view payload_json, EmitDone done) {
        std::string script = "window.__TAVRIN__ ? window.__TAVRIN__.__emit(" + js_string(event) +
                             ", " + std::string(payload_json.empty() ? "null" : payload_json) +
                             ") : 0";
        auto* job = new EmitJob{this, std::move(script), done};
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* job = static_cast<EmitJob*>(data);
                if (job->desktop->view_ == nullptr) {
                    delete job;
                    return G_SOURCE_REMOVE;
                }
                webkit_web_view_evaluate_javascript(job->desktop->view_, job->script.c_str(), -1,
                                                    nullptr, nullptr, nullptr,
                                                    &Desktop::on_emit_evaluated, job);
                return G_SOURCE_REMOVE;
            },
            job, nullptr);
    }

    static void on_emit_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<EmitJob> job(static_cast<EmitJob*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        int reached = 0;
        if (value != nullptr) {
            if (jsc_value_is_number(value)) reached = jsc_value_to_int32(value);
            g_object_unref(value);
        }
        if (error != nullptr) g_error_free(error);
        if (job->done != nullptr) job->done(*job->desktop, reached);
    }

    tl::expected<void, ShellFailure> create_window() {
        auto webview_dir = webview_data_directory();
        if (!webview_dir) {
            return tl::unexpected(
                ShellFailure{ShellFailure::Kind::setup_failed, webview_dir.error()});
        }
        // WebKit makes its own directories and files below these; both are made private first
        // so that nothing it stores (the page's local storage included) is open to others.
        for (const auto& dir : {webview_dir->parent_path(), *webview_dir}) {
            auto opened = open_private_directory(dir);
            if (!opened) {
                return tl::unexpected(ShellFailure{ShellFailure::Kind::setup_failed,
                                                   dir.string() + ": " + opened.error().message()});
            }
            ::close(*opened);
        }
        const std::string data_dir = webview_dir->string();
        const std::string cache_dir = (*webview_dir / "cache").string();
        WebKitWebsiteDataManager* data_manager =
            webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                            "base-cache-directory", cache_dir.c_str(), nullptr);
        web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
        g_object_unref(data_manager);
        // Only the program's own folder: its web process module, built beside it.
        if (const auto folder = web_process_module_folder())
            webkit_web_context_set_web_extensions_directory(web_context_, folder->c_str());

        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
        // Secure, but not "local": a page of a local scheme cannot read its own Blobs (a picture
        // the user inserts is read from its file as a Blob).
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
        webkit_web_context_register_uri_scheme(web_context_, kScheme, &Desktop::on_scheme_request,
                                               this, nullptr);
        if (automation_) {
            webkit_web_context_set_automation_allowed(web_context_, TRUE);
            g_signal_connect(web_context_, "automation-started",
                             G_CALLBACK(&Desktop::on_automation_started), this);
        }

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        const std::string bridge = page_bridge_script(secret_);
        WebKitUserScript* script =
            webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        const std::string handler(kMessageHandlerName);
        webkit_user_content_manager_register_script_message_handler_with_reply(
            content, handler.c_str(), nullptr);
        const std::string signal = "script-message-with-reply-received::" + handler;
        g_signal_connect(content, signal.c_str(), G_CALLBACK(&Desktop::on_script_message), this);

        view_ = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content,
            "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&Desktop::on_decide_policy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&Desktop::on_create), this);
        g_signal_connect(view_, "context-menu", G_CALLBACK(&Desktop::on_context_menu), this);
        g_signal_connect(view_, "button-press-event", G_CALLBACK(&Desktop::on_button_press), this);

        const WindowConfig& config = context_.window;
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(window_);
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_role(window, config.label.c_str());
        gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
        gtk_window_set_default_size(window, config.width, config.height);
        GdkGeometry geometry{};
        geometry.min_width = config.min_width;
        geometry.min_height = config.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
        set_icon();
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "delete-event", G_CALLBACK(&Desktop::on_delete_event), this);
        g_signal_connect(window_, "configure-event", G_CALLBACK(&Desktop::on_configure), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(&Desktop::on_destroy), this);
        return {};
    }

    void set_icon() {
        const WindowIcon& icon = context_.icon;
        if (icon.rgba.empty()) return;
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                     icon.height, icon.width * 4, nullptr, nullptr);
        gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
        g_object_unref(pixbuf);
    }

    void destroy_window() {
        if (window_ != nullptr) gtk_widget_destroy(window_);
    }

    // The page asks to close (its close button), or the window manager does (its close button,
    // Alt+F4: the delete-event): the page's close-requested listeners decide and destroy the
    // window themselves; with none, or when the page could not be reached, it closes. A request
    // while the page has not taken the last one adds nothing.
    void request_close() {
        if (close_unanswered_ != 0) return;
        close_unanswered_ = g_timeout_add_seconds(
            kCloseUnansweredSeconds,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<Desktop*>(data);
                self->close_unanswered_ = 0;
                self->destroy_window();
                return G_SOURCE_REMOVE;
            },
            this);
        emit_event_then(kEventCloseRequested, "null", [](Desktop& desktop, int reached) {
            if (desktop.close_unanswered_ != 0) g_source_remove(desktop.close_unanswered_);
            desktop.close_unanswered_ = 0;
            if (reached == 0) desktop.destroy_window();
        });
    }

    // ---- the custom scheme ------------------------------------------------------------------

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<Desktop*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (!is_own_uri(uri)) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        const char* path = webkit_uri_scheme_request_get_path(request);
        auto served = serve_asset(self->context_.assets, path ? path : "/",
                                  self->context_.content_security_policy);
        if (!served) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        auto* body = new std::string(std::move(served->body));
        GBytes* bytes = g_bytes_new_with_free_func(
            body->data(), body->size(),
            [](gpointer text) { delete static_cast<std::string*>(text); }, body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        const std::string mime(served->mime_type);
        webkit_uri_scheme_response_set_content_type(response, mime.c_str());
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", mime.c_str());
        // WebKit gives a custom scheme an opaque origin, so the start page's module script is
        // a cross-origin load that needs this header to run.
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "tavrin://localhost");
        if (served->content_security_policy) {
            soup_message_headers_append(headers, "Content-Security-Policy",
                                        served->content_security_policy->c_str());
        }
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    // ---- the page's memory -------------------------------------------------------------------

    // The folder of the web process module beside this executable, when it is there.
    static std::optional<std::string> web_process_module_folder() {
        std::error_code error;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return std::nullopt;
        const auto folder = executable.parent_path() / kWebProcessModuleFolder;
        if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
        return folder.string();
    }

    // A whole-workspace answer is parsed on the page and, on most screens, dropped for the part
    // they show; the page's engine would keep what was dropped while the window sits idle. Some
    // time after the last such answer, when the page has dropped it, the web process collects.
    void collect_page_garbage_soon() {
        if (page_garbage_timer_ != 0) g_source_remove(page_garbage_timer_);
        page_garbage_timer_ = g_timeout_add(
            kPageGarbageDelayMs,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<Desktop*>(data);
                self->page_garbage_timer_ = 0;
                if (self->view_ != nullptr) {
                    webkit_web_view_send_message_to_page(
                        self->view_, webkit_user_message_new(kCollectPageGarbageMessage, nullptr),
                        nullptr, nullptr, nullptr);
                }
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // ---- the command channel ----------------------------------------------------------------

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer data) {
        auto* self = static_cast<Desktop*>(data);
        if (!jsc_value_is_object(message)) return TRUE;
        // Only the bridge holds the secret: a message without it gets WebKit's empty reply.
        auto property = [message](const char* key) {
            JSCValue* value = jsc_value_object_get_property(message, key);
            auto text = read_page_text(value);
            if (value != nullptr) g_object_unref(value);
            return text;
        };
        const auto secret = property("secret");
        if (!secret || !same_secret(*secret, self->secret_)) return TRUE;

        auto pending = std::make_shared<PendingReply>(
            reply, jsc_value_get_context(message), [self] { self->collect_page_garbage_soon(); });
        // Only the application's own page reaches the commands.
        if (!is_own_uri(webkit_web_view_get_uri(self->view_))) {
            pending->answer(tl::unexpected(std::string("the page may not call commands")));
            return TRUE;
        }
        const std::string name = property("cmd").value_or("");
        std::string args = property("args").value_or("{}");
        // A name is read whole or not at all: one that holds a NUL or is not UTF-8 names no
        // command, never the command its first part names.
        if (!is_clean_text(name)) {
            std::string readable;
            payload::append_utf8_repaired(readable, name);
            pending->answer(tl::unexpected(command_not_found_text(readable)));
            return TRUE;
        }
        if (name.starts_with("plugin:")) {
            if (!is_clean_text(args)) {
                pending->answer(tl::unexpected("invalid args for command `" + name +
                                               "`: the arguments are not JSON"));
            } else {
                pending->answer(self->run_shell_command(name, args));
            }
            return TRUE;
        }
        const bool handled = self->hooks_.command(
            name, args, [pending](tl::expected<std::string, std::string> result) {
                pending->answer(std::move(result));
            });
        // The command took its own copy; the arguments may hold a password.
        wipe_text(args);
        if (!handled) pending->answer(tl::unexpected(command_not_found_text(name)));
        return TRUE;
    }

    tl::expected<std::string, std::string> run_shell_command(const std::string& name,
                                                             const std::string& args) {
        if (!shell_command_allowed(name, context_.window.label, true)) {
            return tl::unexpected(shell_command_refused_text(name));
        }
        const std::string_view operation =
            std::string_view(name).substr(kWindowCommandPrefix.size());
        GtkWindow* window = GTK_WINDOW(window_);
        if (operation == "minimize") {
            gtk_window_iconify(window);
        } else if (operation == "toggle_maximize" || operation == "internal_toggle_maximize") {
            if (gtk_window_is_maximized(window))
                gtk_window_unmaximize(window);
            else
                gtk_window_maximize(window);
        } else if (operation == "is_maximized") {
            return std::string(gtk_window_is_maximized(window) ? "true" : "false");
        } else if (operation == "close") {
            request_close();
        } else if (operation == "destroy") {
            g_idle_add(
                [](gpointer data) -> gboolean {
                    static_cast<Desktop*>(data)->destroy_window();
                    return G_SOURCE_REMOVE;
                },
                this);
        } else if (operation == "start_dragging") {
            gtk_window_begin_move_drag(window, press_button_, press_x_, press_y_, press_time_);
        } else if (operation == "start_resize_dragging") {
            auto edge = resize_edge(args);
            if (!edge)
                return tl::unexpected("invalid args for command `" + name + "`: " + edge.error());
            gtk_window_begin_resize_drag(window, *edge, press_button_, press_x_, press_y_,
                                         press_time_);
        } else {
            return tl::unexpected(shell_command_refused_text(name));
        }
        return std::string("null");
    }

    static tl::expected<GdkWindowEdge, std::string> resize_edge(const std::string& args) {
        auto parsed = nlohmann::json::parse(args, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("direction") ||
            !parsed["direction"].is_string()) {
            return tl::unexpected(std::string("missing required key direction"));
        }
        static constexpr std::pair<std::string_view, GdkWindowEdge> kEdges[] = {
            {"North", GDK_WINDOW_EDGE_NORTH},
            {"South", GDK_WINDOW_EDGE_SOUTH},
            {"East", GDK_WINDOW_EDGE_EAST},
            {"West", GDK_WINDOW_EDGE_WEST},
            {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
            {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
            {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
            {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST}};
        const auto direction = parsed["direction"].get<std::string>();
        for (const auto& [text, edge] : kEdges) {
            if (direction == text) return edge;
        }
        return tl::unexpected("unknown direction " + direction);
    }

    // ---- web view and window signals --------------------------------------------------------

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_uri(uri)) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Everything else stays out of the window; a link the user followed opens in the browser.
        const bool followed = webkit_navigation_action_get_navigation_type(action) ==
                                  WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                              webkit_navigation_action_is_user_gesture(action);
        if (followed && opens_externally(uri)) {
            GError* error = nullptr;
            if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
                std::cerr << "Tavrin: could not open " << uri << ": " << error->message << "\n";
                g_error_free(error);
            }
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
        return nullptr;
    }

    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) {
        return TRUE;
    }

    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<Desktop*>(data);
        if (event->type == GDK_BUTTON_PRESS) {
            self->press_button_ = static_cast<gint>(event->button);
            self->press_x_ = static_cast<gint>(event->x_root);
            self->press_y_ = static_cast<gint>(event->y_root);
            self->press_time_ = event->time;
        }
        return FALSE;
    }

    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<Desktop*>(data)->request_close();
        return TRUE;
    }

    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
        auto* self = static_cast<Desktop*>(data);
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
        const int scale = gtk_widget_get_scale_factor(widget);
        width *= scale;
        height *= scale;
        if (width != self->last_width_ || height != self->last_height_) {
            const bool first = self->last_width_ == 0 && self->last_height_ == 0;
            self->last_width_ = width;
            self->last_height_ = height;
            if (!first) {
                self->emit_event(kEventResized,
                                 nlohmann::json{{"width", width}, {"height", height}}.dump());
            }
        }
        return FALSE;
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<Desktop*>(data);
        self->window_ = nullptr;
        self->view_ = nullptr;
        if (self->close_unanswered_ != 0) g_source_remove(self->close_unanswered_);
        self->close_unanswered_ = 0;
        if (self->page_garbage_timer_ != 0) g_source_remove(self->page_garbage_timer_);
        self->page_garbage_timer_ = 0;
        if (gtk_main_level() > 0) gtk_main_quit();
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer data) {
        auto* self = static_cast<Desktop*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->context_.product_name.c_str());
        const auto& version = self->context_.package.version;
        webkit_application_info_set_version(info, version.major, version.minor, version.patch);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(&Desktop::on_automation_create),
                         data);
    }

    static WebKitWebView* on_automation_create(WebKitAutomationSession*, gpointer data) {
        return static_cast<Desktop*>(data)->view_;
    }

    const AppContext& context_;
    ShellHooks hooks_;
    std::vector<std::string> arguments_;
    const std::string secret_;  // fresh at every start, known only to the bridge's closure
    bool automation_ = false;
    WebKitWebContext* web_context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    gint press_button_ = 1;
    gint press_x_ = 0;
    gint press_y_ = 0;
    guint32 press_time_ = GDK_CURRENT_TIME;
    int last_width_ = 0;
    int last_height_ = 0;
    guint close_unanswered_ = 0;  // the fallback timer of a close request the page has not taken
    guint page_garbage_timer_ = 0;  // the pending request to collect the page's garbage
};

}  // namespace

tl::expected<void, ShellFailure> run_desktop_shell(const AppContext& context, ShellHooks hooks,
                                                   std::vector<std::string> arguments) {
    Desktop desktop(context, std::move(hooks), std::move(arguments));
    return desktop.run();
}
