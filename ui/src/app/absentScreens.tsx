// What a screen port shows while its feature is absent (app/screens.tsx): the window shown when
// the workspace cannot be opened.

import { Icon } from "../kit";
import "./absentScreens.css";

// ---------------------------------------------------------------------------------------------
// Whole-window views

/** The main window when the workspace database cannot be opened, while the workspace feature
 *  that offers the ways back is not in the build. */
export function WorkspaceUnavailable({ openError }: { openError: string }) {
  return (
    <div className="frame-standalone" data-testid="workspace-unavailable">
      <div className="frame-standalone__card">
        <div className="frame-standalone__tile frame-standalone__tile--bad">
          <Icon name="alert" size={20} />
        </div>
        <h1 className="frame-standalone__title">Workspace unavailable</h1>
        <p className="frame-standalone__text">Quenlow can't open your workspace database.</p>
        <p className="frame-standalone__error">{openError}</p>
      </div>
    </div>
  );
}
