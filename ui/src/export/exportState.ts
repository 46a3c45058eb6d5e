// The export's steps as one observable value: what the export dialog shows, and the operations
// its buttons and the export entry points call. One export at a time.

import type { MarkdownExportSummary } from "./exportMarkdown";
import { type ExportScope, scopeLabel } from "./markdown";

export type ExportTarget = "markdown" | "apple-notes";

export type ExportState =
  | { kind: "idle" }
  | { kind: "choosing"; scope: ExportScope; label: string; hiddenIncluded: number }
  | { kind: "confirm-hidden"; scope: ExportScope; label: string; hiddenIncluded: number }
  | { kind: "running"; label: string; target: ExportTarget }
  | { kind: "done"; target: ExportTarget; summary: unknown }
  | { kind: "error"; message: string };

export const CHOOSE_FOLDER_TITLE = "Choose a folder to export your memos into";

/** What the steps need from the rest of the application. */
export interface ExportSteps {
  vaultUnlocked(): boolean;
  /** Every memo (hidden ones included), for counting the hidden ones of a scope. */
  listMemos(): Promise<{ id: string; hidden: boolean }[]>;
  /** The folder chooser: directories only, one choice; anything but a text is no choice. */
  chooseFolder(options: { directory: true; multiple: false; title: string }): Promise<unknown>;
  exportMarkdown(scope: ExportScope, chosenFolder: string): Promise<MarkdownExportSummary>;
  /** The second target's run; absent where it is not offered. Without it there is nothing to
   *  choose: every export goes to Markdown files, through the hidden-memo confirmation when
   *  hidden memos are included. */
  exportAppleNotes?(scope: ExportScope): Promise<unknown>;
}

import { errorText } from "../core/errors";

export function createExportStore(steps: ExportSteps) {
  let state: ExportState = { kind: "idle" };
  const subscribers = new Set<(s: ExportState) => void>();
  const set = (next: ExportState) => {
    state = next;
    for (const fn of [...subscribers]) fn(state);
  };
  const busy = () => state.kind === "running" || state.kind === "choosing" || state.kind === "confirm-hidden";

  async function countHidden(scope: ExportScope): Promise<number> {
    if (!steps.vaultUnlocked()) return 0;
    const memos = await steps.listMemos();
    const hidden = new Set(memos.filter((m) => m.hidden).map((m) => m.id));
    if (scope.kind === "all") return hidden.size;
    if (scope.kind === "single") return hidden.has(scope.id) ? 1 : 0;
    return scope.ids.filter((id) => hidden.has(id)).length;
  }

  async function runMarkdown(scope: ExportScope, label: string): Promise<void> {
    let chosen: unknown;
    try {
      chosen = await steps.chooseFolder({ directory: true, multiple: false, title: CHOOSE_FOLDER_TITLE });
    } catch (error) {
      set({ kind: "error", message: errorText(error) });
      return;
    }
    if (typeof chosen !== "string") {
      set({ kind: "idle" });
      return;
    }
    set({ kind: "running", label, target: "markdown" });
    try {
      set({ kind: "done", target: "markdown", summary: await steps.exportMarkdown(scope, chosen) });
    } catch (error) {
      set({ kind: "error", message: errorText(error) });
    }
  }

  async function runAppleNotes(scope: ExportScope, label: string): Promise<void> {
    if (!steps.exportAppleNotes) return;
    set({ kind: "running", label, target: "apple-notes" });
    try {
      set({ kind: "done", target: "apple-notes", summary: await steps.exportAppleNotes(scope) });
    } catch (error) {
      set({ kind: "error", message: errorText(error) });
    }
  }

  // Set while a step waits (counting, the folder chooser open): the store keeps its value then,
  // so a second click or start must not open a second chooser.
  let pending = false;
  async function once(step: () => Promise<void>): Promise<void> {
    if (pending) return;
    pending = true;
    try {
      await step();
    } finally {
      pending = false;
    }
  }

  return {
    get: () => state,
    subscribe(fn: (s: ExportState) => void): () => void {
      subscribers.add(fn);
      return () => void subscribers.delete(fn);
    },

    async startExport(scope: ExportScope): Promise<void> {
      if (busy()) return;
      await once(async () => {
        const label = scopeLabel(scope);
        let hiddenIncluded: number;
        try {
          hiddenIncluded = await countHidden(scope);
        } catch (error) {
          set({ kind: "error", message: errorText(error) });
          return;
        }
        if (scope.kind !== "all" && steps.exportAppleNotes) {
          set({ kind: "choosing", scope, label, hiddenIncluded });
          return;
        }
        if (hiddenIncluded > 0) {
          set({ kind: "confirm-hidden", scope, label, hiddenIncluded });
          return;
        }
        await runMarkdown(scope, label);
      });
    },

    async chooseExportTarget(target: ExportTarget): Promise<void> {
      if (state.kind !== "choosing") return;
      const { scope, label } = state;
      await once(() => (target === "markdown" ? runMarkdown(scope, label) : runAppleNotes(scope, label)));
    },

    async confirmHiddenExport(): Promise<void> {
      if (state.kind !== "confirm-hidden") return;
      const { scope, label } = state;
      await once(() => runMarkdown(scope, label));
    },

    closeExport(): void {
      set({ kind: "idle" });
    },
  };
}

export type ExportStore = ReturnType<typeof createExportStore>;
