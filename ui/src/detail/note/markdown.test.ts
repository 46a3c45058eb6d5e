// The rendering itself is checked in the real web view (tests/e2e/detail.spec.ts): the test
// DOM here does not parse HTML the way a browser does, so a sanitiser run on it proves nothing.
import { expect, test } from "vitest";
import { ALLOWED_ADDRESS, OPENABLE_ADDRESS } from "./markdown";

test.each([
  ["javascript:alert(1)", false, false],
  ["JaVaScRiPt:alert(1)", false, false],
  [" javascript:alert(1)", false, false],
  ["vbscript:msgbox", false, false],
  ["data:text/html,<script>alert(1)</script>", false, false],
  ["file:///etc/passwd", false, false],
  ["quenlow://capture", false, false],
  ["https://example.org/a", true, true],
  ["HTTP://EXAMPLE.ORG", true, true],
  ["mailto:someone@example.org", true, true],
  ["tel:+33123", true, true],
  ["spotify:track:4uLU6hMCjMI75M1A2tKUQC", true, true],
  ["irc://irc.example.org/chan", true, false],
  ["ircs://irc.example.org/chan", true, false],
  ["corvel-image://abc.png", true, false],
  ["data:image/png;base64,iVBORw0KGgo=", true, false],
  ["#section", true, false],
  ["/relative", true, false],
  ["?q=1", true, false],
])("%s: kept %s, opened outside %s", (address, kept, opened) => {
  expect(ALLOWED_ADDRESS.test(address)).toBe(kept);
  expect(OPENABLE_ADDRESS.test(address)).toBe(opened);
});
