import { describe, expect, it } from "vitest";
import type { Timings } from "../services/ai/classifierTypes";
import { formatCost, formatDuration, formatTokens, timingsDetail, timingsLine } from "./timings";

describe("timings words", () => {
  it.each([
    [0.4, "<1ms"],
    [12.6, "13ms"],
    [999.4, "999ms"],
    [1000, "1.00s"],
    [12345, "12.35s"],
  ])("duration %s ms reads %s", (ms, text) => expect(formatDuration(ms)).toBe(text));

  it.each([
    [0.5, "$0.50"],
    [0.1, "$0.10"],
    [0.0456, "$0.046"],
    [0.00912, "$0.0091"],
  ])("cost %s reads %s", (usd, text) => expect(formatCost(usd)).toBe(text));

  it("groups token counts by three digits", () => {
    expect(formatTokens(999)).toBe("999");
    expect(formatTokens(1234567)).toBe("1,234,567");
  });

  const timings: Timings = {
    totalMs: 4321,
    phases: { pullPoolsMs: 12, loadEmbeddingsMs: 0.2, preRetrievalEmbedMs: null, candidateHydrationMs: 40, llmLoopTotalMs: 4100, validateMs: 3 },
    llmRounds: [
      { round: 1, llmCallMs: 2500, toolCalls: [{ name: "search", durationMs: 30 }, { name: "inspect", durationMs: 5 }], tokenUsage: { inputTokens: 900, outputTokens: 300, totalTokens: 1200 } },
      { round: 2, llmCallMs: 1600, toolCalls: [] },
    ],
    tokenUsage: { inputTokens: 1500, outputTokens: 600, totalTokens: 2100, costUsd: 0.0123 },
  };

  it("summarises a run with tokens and cost, and lists only measured phases", () => {
    expect(timingsLine("gpt-test", timings)).toBe("gpt-test · 4.3s · 2,100 tokens · $0.012");
    const d = timingsDetail(timings);
    expect(d.rows).toEqual([
      ["pull pools", "12ms"],
      ["load embeddings", "<1ms"],
      ["candidate hydration", "40ms"],
      ["LLM loop", "4.10s (2 rounds)"],
      ["validate", "3ms"],
      ["tokens", "2,100 (1,500 in / 600 out)"],
      ["cost", "$0.012"],
    ]);
    expect(d.rounds).toEqual(["round 1: llm 2.50s · search 30ms, inspect 5ms · 1,200 tok", "round 2: llm 1.60s"]);
  });

  it("leaves tokens and cost out of a run that reported none", () => {
    expect(timingsLine("m", { ...timings, tokenUsage: null })).toBe("m · 4.3s");
  });
});
