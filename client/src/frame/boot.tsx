// Start-up of the page: find the root, apply the theme, then render.
import { render } from "preact";
import { loadThemeColor } from "../theme/themeStore";
import { App } from "./App";

export async function boot(doc: Document = document): Promise<void> {
  const root = doc.getElementById("root");
  if (!root) throw new Error("Missing application root");
  await loadThemeColor();
  render(<App />, root);
}
