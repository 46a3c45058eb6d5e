// Page side of ai-errors.mjs: the adapters meet a cut stream and a refused connection in the
// web engine, and report the error texts, the retry verdict and the description.
import { createAnthropicAdapter } from "../../ui/src/ai/providers/anthropicAdapter";
import { createOpenAiAdapter } from "../../ui/src/ai/providers/openaiAdapter";
import { describeAiError } from "../../ui/src/ai/describe";
import { AiProviderException } from "../../ui/src/services/ai/errors";
import { isRetryableAiError } from "../../ui/src/ai/providers/retry";
async function one(baseUrl: string, anth = false) {
  try {
    await (anth ? createAnthropicAdapter({ apiKey: "sk", baseUrl }) : createOpenAiAdapter({ apiKey: "sk", baseUrl })).runWithTools({ systemPrompt: "s", userPrompt: "u", tools: [], responseSchema: { type: "object", properties: {}, required: [] }, onToolCall: async () => null });
    return { ok: true };
  } catch (e) {
    const m = (e as Error).message;
    const view = describeAiError(new AiProviderException(m, { slot: "classifier", providerId: anth ? "anthropic" : "openai", modelId: "m", providerError: m }, { cause: e }));
    return { message: m, causeName: (e as any)?.name, inner: String((e as any)?.cause?.message ?? ""), retryable: isRetryableAiError(e), title: view.title };
  }
}
(async () => {
  const q = new URLSearchParams(location.search);
  const cut = await one(q.get("fake")!);
  const refused = await one(q.get("dead")!);
  const acut = await one(q.get("anth")!, true);
  const arefused = await one(q.get("dead")!, true);
  document.title = "RESULT " + JSON.stringify({ cut, refused, acut, arefused, ua: navigator.userAgent });
})();
