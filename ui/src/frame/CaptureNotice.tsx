import { Icon } from "../kit/Icon";
import "./capture-notice.css";

/** The capture window without a database: nothing can be saved, so it sends the user to
 *  the main window. */
export function CaptureNotice({ message }: { message: string }) {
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
