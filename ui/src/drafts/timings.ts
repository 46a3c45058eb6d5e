// The words of a run's timings: the one-line summary and the rows of its detail grid.

import type { Timings } from "../services/ai/classifierTypes";
import { plural } from "./texts";

export function formatDuration(ms: number): string {
  if (ms < 1) return "<1ms";
  if (ms < 1000) return `${Math.round(ms)}ms`;
  return `${(ms / 1000).toFixed(2)}s`;
}

export function formatTokens(n: number): string {
  return Math.round(n)
    .toString()
    .replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}

export function formatCost(usd: number): string {
  const digits = usd >= 0.1 ? 2 : usd >= 0.01 ? 3 : 4;
  return `$${usd.toFixed(digits)}`;
}

export function timingsLine(modelId: string, t: Timings): string {
  let line = `${modelId} · ${(t.totalMs / 1000).toFixed(1)}s`;
  if (t.tokenUsage) line += ` · ${formatTokens(t.tokenUsage.totalTokens)} tokens`;
  if (t.tokenUsage?.costUsd !== undefined) line += ` · ${formatCost(t.tokenUsage.costUsd)}`;
  return line;
}

/** The detail grid: label and value per row, then one line per round. */
export function timingsDetail(t: Timings): { rows: [string, string][]; rounds: string[] } {
  const p = t.phases;
  const rows: [string, string][] = [
    ["pull pools", formatDuration(p.pullPoolsMs)],
    ["load embeddings", formatDuration(p.loadEmbeddingsMs)],
  ];
  if (p.preRetrievalEmbedMs !== null) rows.push(["pre-retrieval embed", formatDuration(p.preRetrievalEmbedMs)]);
  if (p.candidateHydrationMs !== null) rows.push(["candidate hydration", formatDuration(p.candidateHydrationMs)]);
  rows.push(["LLM loop", `${formatDuration(p.llmLoopTotalMs)} (${plural(t.llmRounds.length, "round")})`]);
  rows.push(["validate", formatDuration(p.validateMs)]);
  if (t.tokenUsage) {
    const u = t.tokenUsage;
    rows.push(["tokens", `${formatTokens(u.totalTokens)} (${formatTokens(u.inputTokens)} in / ${formatTokens(u.outputTokens)} out)`]);
    if (u.costUsd !== undefined) rows.push(["cost", formatCost(u.costUsd)]);
  }
  const rounds = t.llmRounds.map((r) => {
    let line = `round ${r.round}: llm ${formatDuration(r.llmCallMs)}`;
    if (r.toolCalls.length > 0) line += ` · ${r.toolCalls.map((c) => `${c.name} ${formatDuration(c.durationMs)}`).join(", ")}`;
    if (r.tokenUsage) line += ` · ${formatTokens(r.tokenUsage.totalTokens)} tok`;
    return line;
  });
  return { rows, rounds };
}
