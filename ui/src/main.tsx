import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App } from "./App";
import { installFeatures } from "./features";
import { ROOT_ERROR_OPTIONS } from "./kit/ViewBoundary";
import { afterStartupMark } from "./kit/startupMarks";
import { preloadLaterScripts } from "./kit/laterScripts";

installFeatures();
// The graph is a view of the memo list: its renderer is read once the list is, off the way
// to the first frame.
afterStartupMark("listWhole", preloadLaterScripts);

createRoot(document.getElementById("root")!, ROOT_ERROR_OPTIONS).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
