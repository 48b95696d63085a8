import "./styles.css";
import { boot } from "./frame/boot";

void boot();
