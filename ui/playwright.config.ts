import { defineConfig } from "@playwright/test";
import { chromiumLaunch } from "./playwright.chromium";

// End-to-end tests drive the real interface in Debian's Chromium against quenlow-headless.
export default defineConfig({
  testDir: "../tests/e2e",
  testMatch: "**/*.spec.ts",
  timeout: 60_000,
  expect: { timeout: 10_000 },
  fullyParallel: true,
  workers: process.env.CI ? 4 : undefined,
  reporter: [["list"]],
  outputDir: "../tests/e2e/artifacts",
  use: {
    browserName: "chromium",
    launchOptions: chromiumLaunch({ webgl: true }),
  },
});
