import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App } from "./App";
import { openDatabase } from "./db/database";
import { installFeatures } from "./features";
import { ROOT_ERROR_OPTIONS } from "./kit/ViewBoundary";
import { afterStartupMark } from "./kit/startupMarks";
import { preloadLaterScripts } from "./kit/laterScripts";

// The workspace's database is asked for before anything is drawn: its answer decides the
// first screen, and the first render (the engine's first run of the interface's code) no longer
// stands in front of the question.
void openDatabase();
installFeatures();
// The graph is a view of the memo list: its renderer is read once the list is, off the way
// to the first frame.
afterStartupMark("listWhole", preloadLaterScripts);

createRoot(document.getElementById("root")!, ROOT_ERROR_OPTIONS).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
