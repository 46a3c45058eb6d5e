// The interface's lint: typescript-eslint's recommended set and React's rules of hooks, run by
// `make test` before the unit tests.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";

export default defineConfig(
  { ignores: ["dist/", "node_modules/", "public/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    rules: {
      // A leading underscore marks a value dropped on purpose (a destructured field left out of
      // a copy, a callback's unused argument).
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", destructuredArrayIgnorePattern: "^_" },
      ],
      // The code gives a variable its fallback where it is declared and sets it again in both a
      // try and its catch; the compiler already rejects a read before any assignment.
      "no-useless-assignment": "off",
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      // The kit's effect with a live flag takes its dependencies as an effect does.
      "react-hooks/exhaustive-deps": ["error", { additionalHooks: "^useLiveEffect$" }],
    },
  },
  {
    // The host's commands are named only in host/ (and the transport in ipc/); everything else
    // calls host/'s functions. Tests and their stand-ins of the host answer commands by name.
    files: ["src/**/*.{ts,tsx}"],
    ignores: [
      "src/host/**",
      "src/ipc/**",
      "**/*.test.{ts,tsx}",
      "src/db/testing.ts",
      "src/ai/queue/queueCrashTestSupport.ts",
      "src/vault/testCrashWorld.ts",
      "src/vault/testHost.ts",
    ],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: ["**/ipc", "**/ipc/index"],
              importNames: ["invoke"],
              message: "Call the host through a function of src/host/, where its commands are named.",
            },
          ],
        },
      ],
      "no-restricted-syntax": [
        "error",
        {
          selector: "Literal[value=/^plugin:/], TemplateElement[value.raw=/^plugin:/]",
          message: "A host plugin's commands are named only in src/host/.",
        },
      ],
    },
  },
  {
    // Tests read the loosely typed answers of the dispatcher and the host.
    files: ["**/*.test.{ts,tsx}"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    // The transports: plain scripts the host puts in the page before any module runs.
    files: ["src/ipc/bridge/*.js"],
    languageOptions: { sourceType: "script", globals: globals.browser },
    rules: {
      "no-empty": ["error", { allowEmptyCatch: true }],
      "@typescript-eslint/no-unused-vars": ["error", { caughtErrors: "none" }],
    },
  },
  {
    files: ["**/*.mjs", "*.js", "*.cjs"],
    languageOptions: { globals: globals.node },
  },
);
