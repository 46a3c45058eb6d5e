// Every text of the "AI providers" and "Notifications" settings sections.

export const AI_TEXTS = {
  eyebrow: "02 · Intelligence",
  title: "AI providers",
  lead: "Add an API key for each provider you use - a key unlocks all of that provider's models. Then choose which model classifies captures and which one finds related memos.",
  classifierReady: "Classifier ready",
  classifierNotSet: "Classifier not set",
  embedderReady: "Embedder ready",
  embedderNotSet: "Embedder not set",
  loading: "Loading…",
  apiKeys: "API keys",
  models: "Models",
  classifier: "Classifier",
  embedder: "Embedder",
  classifierSubtitle: "Drafts memos, tags, and links from a new capture.",
  embedderSubtitle: "Finds existing memos related to a capture before drafting.",
  providerSubtitle: (label: string, embeds: boolean) =>
    embeds ? `${label} models for classification and embedding.` : `${label} models for classification.`,
  keySet: "Key set",
  noKey: "No key",
  apiKey: "API key",
  configured: "Configured",
  // Linux keeps secrets in the desktop's keyring (Secret Service).
  keyring: "· System keyring",
  replace: "Replace",
  clear: "Clear",
  oneClickLead: "Recommended - sign in to OpenRouter in your browser and approve. No key to create or copy.",
  connectOpenRouter: "Connect OpenRouter",
  connecting: "Connecting…",
  enterManually: "Enter a key manually",
  cancel: "Cancel",
  replacePlaceholder: "Replace existing key…",
  save: "Save",
  saving: "Saving…",
  saved: "Saved",
  useOneClick: "Use one-click connect",
  somethingWrong: "Something went wrong",
  creditUnrecognized: "OpenRouter didn't recognise that key. Try connecting again or entering a different key.",
  creditUnknown: "Couldn't check your OpenRouter credit just now.",
  checkAgain: "Check again",
  noCredit:
    "Connected to OpenRouter, but the account has no credit yet, so classification can't run. Adding a little unlocks it - as little as $5 lasts a long way.",
  addCredit: "Add credit",
  openCreditsFailed: "Failed to open the credits page",
  needsKey: "Needs a key",
  needsKeyEmbedder: "Add an API key above for a provider that supports embedding, then choose a model here.",
  needsKeyClassifier: "Add an API key above for a provider that supports this, then choose a model here.",
  provider: "Provider",
  modelId: "Model ID",
  modelHint: "Pick a vetted model, or choose Custom to name any model this provider offers.",
  customModel: "Custom model…",
  validate: "Validate",
  checking: "Checking…",
  modelValid: (label: string) => `${label} recognises this model.`,
  modelNotFound: (label: string, model: string) =>
    `${label} has no model called “${model}”. Check the exact id - you can still save it, but classification will fail until it matches a real model.`,
  modelNoKey: (label: string) => `Add a key for ${label} above, then this model can be checked.`,
  modelUnknown: (label: string) => `Couldn't check this model against ${label} just now.`,
  unsaved: "Unsaved changes",
  ready: "Ready",
  enterModel: "Enter a model",
  selectModel: "Select a model",
  baseUrl: "Base address",
  baseUrlConfirmed: "Requests and the key go to this address.",
  baseUrlUnconfirmed: "This address came with the workspace. Confirm it on this computer before the key is sent there.",
  confirmBaseUrl: "Confirm address",
} as const;

export const NOTIFICATION_TEXTS = {
  eyebrow: "05 · Notifications",
  title: "Notifications",
  lead: "What Quenlow pings you about while it works in the background.",
  switchLabel: "Notify when a background draft is ready",
  rowTitle: "Draft ready",
  // The desktop's notification server shows these on Linux.
  rowHint:
    "Show a desktop notification when a background classification finishes and a draft is waiting in the Drafts page. Failures always notify, regardless of this setting.",
} as const;

/** The select value that switches the model field to free entry. */
export const CUSTOM_MODEL = "__custom model__";
