import { render } from "preact";
import "./styles.css";
import { loadThemeColor } from "./theme/themeStore";

const root = document.getElementById("root");
if (!root) throw new Error("Missing application root");
// Nothing is rendered before the accent colour is applied.
void loadThemeColor().then(() => render(<main class="workspace">Tavrin</main>, root));
