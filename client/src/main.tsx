import { render } from "preact";
import "./styles.css";

const root = document.getElementById("root");
if (!root) throw new Error("Missing application root");
render(<main class="workspace">Tavrin</main>, root);
