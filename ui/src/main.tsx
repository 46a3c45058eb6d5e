import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App } from "./App";
import { installFeatures } from "./features";
import { ROOT_ERROR_OPTIONS } from "./kit/ViewBoundary";

installFeatures();

createRoot(document.getElementById("root")!, ROOT_ERROR_OPTIONS).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
