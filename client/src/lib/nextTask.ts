// A turn of the page's event loop. Work that follows a large answer waits for it, so that the
// answer's parse and what is built from it are two tasks, with input handled between them.
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
