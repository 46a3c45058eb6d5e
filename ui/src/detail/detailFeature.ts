// Fills the memo detail, loaded when a memo is first opened.

import { lazy } from "react";
import { memoDetail } from "../app/screens";

export function installDetail(): void {
  memoDetail.fill(lazy(() => import("./MemoDetail").then((m) => ({ default: m.MemoDetail }))));
}
