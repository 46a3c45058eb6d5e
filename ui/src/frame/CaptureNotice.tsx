import { useEffect } from "react";
import { capturePanelReady } from "../host/shell";
import { Icon } from "../kit/Icon";
import "./capture-notice.css";

/** The capture window without a database: nothing can be saved, so it sends the user to
 *  the main window. */
export function CaptureNotice({ message }: { message: string }) {
  // The panel can come up: what it shows does not depend on the capture.
  useEffect(() => {
    capturePanelReady().catch(() => {});
  }, []);
  return (
    <div className="capture-notice" data-testid="capture-notice">
      <div className="capture-notice__card" role="status">
        <span className="capture-notice__icon">
          <Icon name="alert" size={16} />
        </span>
        <p className="capture-notice__text">{message}</p>
      </div>
    </div>
  );
}
