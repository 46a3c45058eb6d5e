// The two forms of the setup steps: the gate that fills the main window, and the dialog.

import { KeyCover, useEscape } from "../app/keys";
import { Icon } from "../kit";
import { setupModalOpen, useSetupModalOpen } from "../app/setupModal";
import { SetupSteps } from "./SetupSteps";
import { SETUP_TEXTS as T } from "./texts";

export function SetupGate({ onFinish }: { mode: "gate"; onFinish: () => void }) {
  return (
    <KeyCover>
    <div className="setup-gate" data-testid="setup-gate">
      <div className="setup-card-window setup-card-window--gate" role="dialog" aria-label={T.welcome}>
        <div className="setup-card-window__bar">
          <span className="setup-card-window__bar-title">{T.barTitle}</span>
        </div>
        <div className="setup-card-window__content">
          <h1 className="kit-page-title">{T.welcome}</h1>
          <p className="setup__intro">{T.intro}</p>
          <SetupSteps mode="gate" onFinish={onFinish} />
        </div>
      </div>
    </div>
    </KeyCover>
  );
}

export function SetupDialog() {
  const open = useSetupModalOpen();
  if (!open) return null;
  return (
    <KeyCover>
      <SetupDialogCard />
    </KeyCover>
  );
}

function SetupDialogCard() {
  const close = () => setupModalOpen.set(false);
  useEscape(true, close);
  return (
    <div className="setup-overlay" data-testid="setup-dialog" onPointerDown={(e) => e.target === e.currentTarget && close()}>
      <div className="setup-card-window setup-card-window--dialog" role="dialog" aria-modal="true" aria-label={T.dialogBarTitle}>
        <div className="setup-card-window__bar">
          <span className="setup-card-window__bar-title">{T.dialogBarTitle}</span>
          <button type="button" className="setup-card-window__close" aria-label={T.closeSetup} onClick={close}>
            <Icon name="x" size={14} />
          </button>
        </div>
        <div className="setup-card-window__content">
          <p className="setup__intro">{T.dialogIntro}</p>
          <SetupSteps mode="modal" onClose={close} />
        </div>
      </div>
    </div>
  );
}
