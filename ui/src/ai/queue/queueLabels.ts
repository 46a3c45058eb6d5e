// What names a queue item: the key that tells a capture already queued, and a capture's card
// title.

import { present } from "../../kit/captured/presentation";
import { QUEUE_TEXTS as T } from "./queueTexts";
import type { CapturedContext } from "../../services/ai/queueTypes";

const orEmpty = (value: unknown) => (typeof value === "string" ? value : value == null ? "" : String(value));

/** Two captures with the same key are the same thing captured again. */
export function contextKey(context: CapturedContext): string {
  switch (context.kind) {
    case "browser-tab":
      return `browser-tab:${orEmpty(context.url)}:${orEmpty(context.title)}`;
    case "app":
      return `app:${orEmpty(context.appName)}:${orEmpty(context.document?.name)}`;
    case "now-playing":
      return `now-playing:${orEmpty(context.appName)}:${orEmpty(context.track?.name)}`;
    case "note":
      return `note:${orEmpty(context.appName)}:${orEmpty(context.title)}:${orEmpty(context.modifiedAt)}`;
    case "mail":
      return `mail:${orEmpty(context.appName)}:${orEmpty(context.subject)}:${orEmpty(context.dateReceived)}`;
    case "self":
      return `self:${orEmpty(context.appName)}`;
    case "error":
      return `error:${orEmpty(context.message)}`;
  }
  return `unknown:${orEmpty((context as { kind?: unknown }).kind)}`;
}

const filled = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

/** The card title of a classifier item. */
export function itemLabel(context: CapturedContext): string {
  switch (context.kind) {
    case "browser-tab":
      return present(context).title;
    case "app":
      return filled(context.document?.name) ?? orEmpty(context.appName);
    case "now-playing":
      return filled(context.track?.name) ?? orEmpty(context.appName);
    case "note":
      return filled(context.title) ?? orEmpty(context.appName);
    case "mail":
      return filled(context.subject) ?? orEmpty(context.appName);
    case "self":
      return orEmpty(context.appName);
    case "error":
      return T.captureError;
  }
  return T.captureError;
}
