// Tells the user a queue item finished: a desktop notification through the host, when the
// user allows them. Finished drafts notify only while the setting is on; failures always do.

import { notificationPermissionGranted, requestNotificationPermission, sendAppNotification } from "../../host/shell";
import { getSetting, setSetting } from "../../db/settings";
import { settingIsOn } from "../../db/settingKeys";
import { QUEUE_TEXTS as T } from "./queueTexts";
import type { QueueItem } from "../../services/ai/queueTypes";

/** Whether finished drafts notify (the stored value is not "false"). */
export async function readNotifyOnDraftReady(): Promise<boolean> {
  return settingIsOn("notifyOnDraftReady", await getSetting("notifyOnDraftReady"));
}

export async function writeNotifyOnDraftReady(on: boolean): Promise<void> {
  await setSetting("notifyOnDraftReady", on ? "true" : "false");
}

/** The web view's own decision, or null while it has none. */
function webPermission(): NotificationPermission | null {
  if (typeof Notification === "undefined") return null;
  const permission = Notification.permission;
  return permission === "default" ? null : permission;
}

async function permitted(): Promise<boolean> {
  const decided = webPermission();
  let granted = decided === null ? await notificationPermissionGranted() : decided === "granted";
  if (!granted) granted = (await requestNotificationPermission()) === "granted";
  return granted;
}

/** The notification's title and body for a finished item. */
export function notificationText(item: QueueItem): { title: string; body: string } {
  if (item.status === "error") return { title: T.classificationFailed, body: T.failedBody(item.label, item.title ?? "") };
  if (item.kind === "agent-edits" || item.kind === "reclassify") {
    const edit = item.editDraft;
    const memos = edit?.memoEdits.length ?? 0;
    const links = (edit?.addLinks.length ?? 0) + (edit?.removeLinks.length ?? 0);
    return { title: item.kind === "reclassify" ? T.reclassificationReady : T.editsFrom(item.agentName), body: T.editsBody(memos, links) };
  }
  const draft = item.draft;
  const title = item.kind === "agent" ? T.draftFrom(item.agentName) : T.classificationReady;
  return { title, body: T.draftBody(item.label, draft?.proposedNodes.length ?? 0, draft?.proposedEdges.length ?? 0) };
}

/** Never fails: a notification that cannot be shown is dropped. */
export async function notifyItemDone(item: QueueItem): Promise<void> {
  try {
    if (item.status === "success" && !(await readNotifyOnDraftReady())) return;
    if (item.status !== "success" && item.status !== "error") return;
    if (!(await permitted())) return;
    const { title, body } = notificationText(item);
    await sendAppNotification(title, body);
  } catch {
    // Notifications are a courtesy; the item shows its state on the Drafts page.
  }
}
