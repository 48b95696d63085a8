import { defineConfig } from "vite";
import preact from "@preact/preset-vite";

export default defineConfig({
  plugins: [preact()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: false,
    assetsInlineLimit: 0,
  },
  test: {
    environment: "happy-dom",
    globals: true,
    setupFiles: ["src/test/setup.ts"],
    // The theme test reads the style sheet as text.
    css: { include: [/styles\.css/] },
    // Local dates and clock texts in the tests are those of one fixed zone.
    env: { TZ: "Asia/Shanghai" },
  },
});
