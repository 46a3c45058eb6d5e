// @vitest-environment happy-dom
// The "AI providers" and "Notifications" sections against a real migrated database, an
// in-memory secret store and stand-ins of the host's provider commands (sign-in, credit probe
// and model check reach the network, which tests do not).
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { getSetting } from "../../db/settings";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { clearToast, toastStore } from "../../kit/toast";
import { listSlots, saveSlotConfig } from "../../services/aiSlot.service";
import { secretCommands, type SecretCommands } from "../testSupport";
import { checkModel, type Readiness } from "./aiSettings";
import { AiProvidersSection } from "./AiProvidersSection";
import { NotificationsSection } from "./NotificationsSection";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let t: TestDatabase;
let secrets: SecretCommands;
let root: Root;
let box: HTMLDivElement;
let credit: string;
let calls: string[];
let readiness: Readiness[];
let openRefusal: unknown;

async function open(initialSecrets: Record<string, string>) {
  secrets = secretCommands(initialSecrets);
  calls = [];
  credit = "ready";
  readiness = [];
  openRefusal = undefined;
  t = await openTestDatabase({
    commands: {
      ...secrets.commands,
      oauth_connect_openrouter: () => (calls.push("oauth"), "sk-or-new"),
      openrouter_probe_key: () => (calls.push("probe"), { status: credit, limitUsd: null, usageUsd: null, remainingUsd: 3 }),
      validate_ai_model: (a) => (calls.push(`validate:${a.modelId}`), { status: a.modelId === "gpt-9" ? "not_found" : "valid" }),
      open_external_url: (a) => {
        calls.push(`open:${a.url}`);
        if (openRefusal !== undefined) throw openRefusal;
        return null;
      },
    },
  });
}

async function render(node: React.ReactNode) {
  box = document.createElement("div");
  document.body.append(box);
  root = createRoot(box);
  await act(async () => root.render(node));
  await settle();
}

afterEach(async () => {
  await act(async () => root?.unmount());
  box?.remove();
  await t.close();
});

async function settle() {
  for (let i = 0; i < 8; i++) await act(async () => new Promise((done) => setTimeout(done, 0)));
}

const q = <T extends Element = HTMLElement>(selector: string, within: ParentNode = box) => within.querySelector<T>(selector);
const card = (id: string) => q(`[data-testid="${id}"]`)!;
const buttons = (within: ParentNode = box) => [...within.querySelectorAll("button")];
const button = (text: string, within: ParentNode = box) => buttons(within).find((b) => b.textContent === text);
const text = (id: string) => card(id).textContent ?? "";

async function click(element: Element | undefined) {
  expect(element).toBeDefined();
  await act(async () => (element as HTMLElement).click());
  await settle();
}

async function setField(element: HTMLInputElement | HTMLSelectElement, value: string) {
  const proto = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(element, value);
    element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
  await settle();
}

const section = () => <AiProvidersSection onReadyChange={(r) => readiness.push(r)} />;

describe("AI providers", () => {
  it("with only an Anthropic key, the embedder needs a key and the header says so", async () => {
    await open({ "aiProvider.anthropic.apiKey": "sk-ant-x" });
    await render(section());
    expect(text("ai-embedder-status")).toBe("Embedder not set");
    expect(text("ai-slot-embedder")).toContain("Needs a key");
    expect(text("ai-slot-embedder")).toContain("Add an API key above for a provider that supports embedding, then choose a model here.");
    expect(text("ai-provider-anthropic")).toContain("Key set");
    expect(text("ai-provider-anthropic")).toContain("Configured· System keyring");
    // The classifier card moved to the keyed provider, as an unsaved draft.
    expect(q<HTMLSelectElement>("#ai-slot-classifier-provider")!.value).toBe("anthropic");
    expect(text("ai-slot-classifier-badge")).toBe("Unsaved changes");
  });

  it("opens a stored model outside the vetted list in custom mode, listed first", async () => {
    await open({ "aiProvider.openai.apiKey": "sk-x" });
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-4o-2024" });
    await render(section());
    const options = [...q<HTMLSelectElement>("#ai-slot-classifier-model")!.options].map((o) => o.textContent);
    expect(options).toEqual(["gpt-4o-2024", "gpt-5-mini", "gpt-5", "gpt-5-nano", "Custom model…"]);
    const custom = q<HTMLInputElement>('input[aria-label="Classifier Model ID"]')!;
    expect(custom.value).toBe("gpt-4o-2024");
    expect(text("ai-slot-classifier-badge")).toBe("Ready");
    expect(readiness.at(-1)).toEqual({ classifier: true, embedder: false });

    await setField(custom, "gpt-9");
    expect(text("ai-slot-classifier-badge")).toBe("Unsaved changes");
    await click(button("Validate", card("ai-slot-classifier")));
    expect(text("ai-slot-classifier-check")).toBe(
      "OpenAI has no model called “gpt-9”. Check the exact id - you can still save it, but classification will fail until it matches a real model.",
    );
    await click(button("Save", card("ai-slot-classifier")));
    expect((await listSlots()).map((s) => [s.slot, s.providerId, s.modelId])).toEqual([["classifier", "openai", "gpt-9"]]);
    expect(text("ai-slot-classifier")).toContain("Saved");
  });

  it("connecting OpenRouter keeps an existing classifier row and creates only the embedder row", async () => {
    await open({ "aiProvider.openai.apiKey": "sk-x" });
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5" });
    await render(section());
    await click(button("Connect OpenRouter"));
    expect(secrets.values.get("aiProvider.openrouter.apiKey")).toBe("sk-or-new");
    const slots = (await listSlots()).map((s) => [s.slot, s.providerId, s.modelId]);
    expect(slots).toEqual([
      ["classifier", "openai", "gpt-5"],
      ["embedder", "openrouter", "openai/text-embedding-3-small"],
    ]);
    expect(text("ai-embedder-status")).toBe("Embedder ready");
    expect(text("ai-provider-openrouter")).toContain("Configured");
  });

  it("shows the no-credit notice, opens the credits page and checks again", async () => {
    await open({ "aiProvider.openrouter.apiKey": "sk-or-x" });
    credit = "no_credit";
    await render(section());
    expect(text("openrouter-credit")).toContain("Connected to OpenRouter, but the account has no credit yet");
    await click(button("Add credit"));
    expect(calls).toContain("open:https://openrouter.ai/settings/credits");
    credit = "ready";
    await click(button("Check again"));
    expect(q('[data-testid="openrouter-credit"]')).toBeNull();
  });

  it.each([
    ["the opener's own message", { code: "open_url", message: "No browser to open the page" }, "No browser to open the page"],
    ["a sentence of its own when the refusal has no message", {}, "Failed to open the credits page"],
  ])("a refused credits page shows %s", async (_case, refusal, shown) => {
    await open({ "aiProvider.openrouter.apiKey": "sk-or-x" });
    credit = "no_credit";
    openRefusal = refusal;
    clearToast();
    await render(section());
    await click(button("Add credit"));
    expect(toastStore.get()?.title).toBe(shown);
  });

  it("clearing the key of the classifier's provider moves the card to the next keyed provider", async () => {
    await open({ "aiProvider.openai.apiKey": "sk-x", "aiProvider.openrouter.apiKey": "sk-or-x" });
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5" });
    await render(section());
    expect(text("ai-classifier-status")).toBe("Classifier ready");
    await click(button("Clear", card("ai-provider-openai")));
    expect(secrets.values.has("aiProvider.openai.apiKey")).toBe(false);
    expect(q<HTMLSelectElement>("#ai-slot-classifier-provider")!.value).toBe("openrouter");
    expect(q<HTMLSelectElement>("#ai-slot-classifier-model")!.value).toBe("openai/gpt-5-mini");
    expect(text("ai-slot-classifier-badge")).toBe("Unsaved changes");
    expect(text("ai-classifier-status")).toBe("Classifier not set");
    expect(readiness.at(-1)).toEqual({ classifier: false, embedder: false });
  });

  it("saves a typed key trimmed, and shows what a blank or refused key gives", async () => {
    await open({});
    await render(section());
    const openai = card("ai-provider-openai");
    const field = q<HTMLInputElement>('input[type="password"]', openai)!;
    expect(field.placeholder).toBe("sk-…");
    expect(field.autocomplete).toBe("new-password");
    expect(button("Save", openai)!.disabled).toBe(true);
    await setField(field, "  sk-typed  ");
    await click(button("Save", openai));
    expect(secrets.values.get("aiProvider.openai.apiKey")).toBe("sk-typed");
    expect(text("ai-provider-openai")).toContain("Key set");

    secrets.failure = { code: "keyring_locked", message: "The keyring is locked" };
    await click(button("Replace", card("ai-provider-openai")));
    await setField(q<HTMLInputElement>('input[type="password"]', card("ai-provider-openai"))!, "sk-other");
    await click(button("Save", card("ai-provider-openai")));
    expect(q('[role="alert"]', card("ai-provider-openai"))!.textContent).toBe("The keyring is locked");
  });

  it("shows a base address other than the provider's own, and sends no key there until it is confirmed", async () => {
    await open({ "aiProvider.openai.apiKey": "sk-x" });
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5", baseUrl: "https://proxy.example/v1" });
    await render(section());
    expect(text("ai-slot-base-url")).toBe("https://proxy.example/v1");
    expect(text("ai-slot-classifier")).toContain("This address came with the workspace.");
    await click(button("Confirm address"));
    expect(JSON.parse(secrets.values.get("aiProvider.openai.confirmedBaseUrls")!)).toEqual(["https://proxy.example/v1"]);
    expect(text("ai-slot-classifier")).toContain("Requests and the key go to this address.");
  });

  it("checks a blank model as unknown without asking the host, and a keyless provider as no_key", async () => {
    await open({});
    expect(await checkModel("openai", "  ")).toBe("unknown");
    expect(await checkModel("openai", "gpt-5")).toBe("no_key");
    expect(calls).toEqual([]);
  });
});

describe("Notifications", () => {
  it("shows the stored value and writes the switch's new one", async () => {
    await open({});
    await render(<NotificationsSection />);
    const toggle = q<HTMLButtonElement>('[data-testid="notify-draft-ready"]')!;
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    expect(box.textContent).toContain("Show a desktop notification when a background classification finishes");
    await click(toggle);
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    expect(await getSetting("notifyOnDraftReady")).toBe("false");
  });
});
