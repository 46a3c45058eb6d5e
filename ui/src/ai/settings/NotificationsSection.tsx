// The settings section "Notifications": whether a finished background draft notifies.

import { useState } from "react";
import { SetRow, SetSection, SetToggle, useLiveEffect } from "../../kit";
import { sectionElementId } from "../../app/sections";
import { readNotifyOnDraftReady, writeNotifyOnDraftReady } from "../queue/queueNotify";
import { NOTIFICATION_TEXTS as T } from "./texts";
import "./ai-settings.css";

export function NotificationsSection() {
  const [on, setOn] = useState<boolean | null>(null);
  useLiveEffect((live) => {
    readNotifyOnDraftReady().then(
      (value) => live() && setOn(value),
      () => live() && setOn(true),
    );
  }, []);
  const toggle = (next: boolean) => {
    setOn(next);
    writeNotifyOnDraftReady(next).catch(() => {
      // The switch shows what was asked; the stored value is read again on the next visit.
    });
  };
  return (
    <SetSection id={sectionElementId("notifications")} className="notification-settings" eyebrow={T.eyebrow} title={T.title} description={T.lead}>
      <SetRow
        className="notification-settings__row"
        leading={<SetToggle checked={on ?? true} disabled={on === null} label={T.switchLabel} onChange={toggle} testId="notify-draft-ready" />}
        title={T.rowTitle}
        hint={T.rowHint}
      />
    </SetSection>
  );
}
