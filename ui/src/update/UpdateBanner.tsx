// The banner at the bottom of the main window that offers a found update and shows its
// installation.

import { Icon } from "../kit/Icon";
import { SetButton } from "../kit";
import { useStore } from "../core/store";
import { bannerShown, bannerText, dismissUpdate, installUpdate, retryUpdate, updateState } from "./updateState";
import "./update-banner.css";

export function UpdateBanner() {
  const s = useStore(updateState);
  if (!bannerShown(s)) return null;
  const busy = s.status === "downloading" || s.status === "installed";
  return (
    <div className="update-banner" data-testid="update-banner" role="status">
      <Icon name={s.status === "error" ? "alert" : "download"} size={14} className="update-banner__icon" />
      <span className="update-banner__message">
        <span className="update-banner__text">{bannerText(s)}</span>
        {s.status === "error" && s.refusal && (
          <span className="update-banner__detail" data-testid="update-banner-refusal">
            {s.refusal}
          </span>
        )}
      </span>
      {!busy && (
        <>
          <SetButton variant="primary" onClick={() => void (s.status === "error" ? retryUpdate() : installUpdate())}>
            {s.status === "error" ? "Try again" : "Update now"}
          </SetButton>
          <button type="button" className="update-banner__dismiss" aria-label="Later" title="Later" onClick={dismissUpdate}>
            <Icon name="x" size={12} />
          </button>
        </>
      )}
    </div>
  );
}
