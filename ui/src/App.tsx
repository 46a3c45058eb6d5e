import { useEffect, useState } from "react";
import { invoke, windowLabel } from "./ipc";

// Minimal root until the frame lands: shows which window this page runs in, and that the
// host answers.
export function App() {
  const label = windowLabel();
  const [updater, setUpdater] = useState<string>("…");
  useEffect(() => {
    invoke<boolean>("updater_enabled").then(
      (v) => setUpdater(String(v)),
      (e) => setUpdater(`error: ${String(e)}`),
    );
  }, []);
  return (
    <main data-window={label} style={{ fontFamily: "sans-serif", padding: 24, color: "#e8e8ea" }}>
      <h1>Quenlow</h1>
      <p>
        Window: <span data-testid="window-label">{label}</span>
      </p>
      <p>
        Updates offered: <span data-testid="updater-enabled">{updater}</span>
      </p>
    </main>
  );
}
