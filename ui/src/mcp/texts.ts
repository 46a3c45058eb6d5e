// Every text the MCP bridge gives an outside assistant or shows in its settings section.

export const SERVER_NAME = "quenlow";
export const SERVER_VERSION = "0.1.0";
export const DEFAULT_PROTOCOL_VERSION = "2024-11-05";

export const INSTRUCTIONS = [
  "Quenlow is a personal knowledge graph. The user captures memos (notes about people, places, events, ideas, …) which are tagged and connected by typed links. This server lets you read that graph and propose new content as drafts - the user reviews every draft in Quenlow's Drafts page, and nothing is written to the graph until they accept it.",
  "",
  "Workflow for adding content:",
  "  1. Call list_tags and list_link_types to learn the user's closed vocabulary. You MUST use ids from these lists verbatim; invented or guessed ids are rejected.",
  "  2. Use search_memos (and inspect_memo for detail) to find existing memos the new content should link to, or to avoid duplicating an entity that already has a memo. filter_memos enumerates memos by tag / url / date; list_neighbors walks the graph one hop from a set of seed memos along chosen link types.",
  '  3. Call submit_draft with the proposed memos, tags, and links. Set agent.name to a short label identifying you (e.g. "Claude Code"). Use agent.sourceNote for the URL, query, or conversation context that produced the draft.',
  "",
  "Notes:",
  "- You cannot mutate the graph directly. There is no tool to create a tag, create a link type, edit a memo, or commit a draft on the user's behalf.",
  "- If validation fails, the response lists the offending ids or fields so you can correct and resubmit.",
].join("\n");

export const RPC = {
  unknownTool: (name: string) => `Unknown tool: ${name}`,
  methodNotFound: (method: string) => `Method not found: ${method}`,
  internal: "Internal server error",
};

export const ARG = {
  notArray: (key: string) => `"${key}" must be an array of strings`,
  blankEntry: (key: string) => `"${key}" entries must be non-empty strings`,
};

export const TOOL_ERRORS = {
  searchQuery: 'search_memos: "query" must be a non-empty string',
  searchNoSlot:
    "search_memos: the embedder slot is not configured. Open Settings → AI providers in Quenlow to configure it.",
  searchNoKey: "search_memos: no API key is available for the configured embedder.",
  inspectId: 'inspect_memo: "memoId" must be a non-empty string',
  neighborsEmpty: 'list_neighbors: "memoIds" must contain at least one memo id',
  neighborsDirection: 'list_neighbors: "direction" must be one of "outgoing", "incoming", "both"',
  notBoolean: (key: string) => `filter_memos: "${key}" must be a boolean`,
  notIsoText: (key: string) => `filter_memos: "${key}" must be an ISO 8601 string`,
  notParseable: (key: string) => `filter_memos: "${key}" must be a parseable ISO 8601 string`,
  limit: 'filter_memos: "limit" must be a positive integer',
  offset: 'filter_memos: "offset" must be a non-negative integer',
  writeUnavailable: (name: string) => `${name}: this tool is not available in this build of Quenlow yet.`,
};

export const SETTINGS = {
  missingToken: "Missing access token",
  invalidPort: (value: unknown) => `Invalid port: ${String(value)}`,
  unknownError: "Unknown error",
};

export const SECTION = {
  navLabel: "External control",
  eyebrow: "07 · Integrations",
  title: "External control (MCP)",
  lead: "Let external AI agents (like Claude Code) submit draft memos through a local MCP server. By default drafts land in the Drafts page for your review; direct write (below) lets an opted-in workspace skip that.",
  disabled: "Disabled",
  running: "Running",
  notRunning: "Not running",
  notRunningBecause: (why: string) => `Not running · ${why}`,
  missingToken: "missing token",
  enable: "Enable external control via MCP",
  enableHint: "Server listens on loopback only - never reachable from the network.",
  directWrite: "Allow direct AI writes",
  reviewOff: "Review off",
  directHintBefore: "Agents write straight to ",
  directHintBold: "this workspace's",
  directHintAfter:
    " graph, skipping the Drafts review. Scoped per workspace - off everywhere else. Closed vocabulary and hidden-memo protection still apply.",
  port: "Port",
  portHint: "Loopback only.",
  portLabel: "MCP port",
  save: "Save",
  portInvalid: "Port must be an integer between 1024 and 65535.",
  token: "Access token",
  required: "Required",
  copyToken: "Copy access token",
  rotate: "Rotate",
  clear: "Clear",
  loadingToken: "Loading token…",
  noToken: "No token configured - click Generate to create one.",
  generate: "Generate token",
  connectTitle: "Connect an MCP client",
  connectLead:
    "Quenlow runs a local server that any MCP client can connect to. Point your client at the address below and give it the access token as a Bearer credential.",
  address: "Server address",
  copyAddress: "Copy server address",
  auth: "Authentication",
  authValue: "Bearer token - use the access token from the field above.",
  snippet: "Config snippet",
  copySnippet: "Copy config snippet",
  snippetNote: "Most MCP clients accept a JSON config like this.",
  tokenFilled: "Your access token is already filled in.",
  tokenReplace: 'Replace "<your access token>" with the access token above.',
  loopbackNote: "The server binds to 127.0.0.1 only, so the client must run on this same machine.",
  cliSummary: "Using Claude Code? Set it up with one command.",
  cliTitle: "Terminal command",
  copyCli: "Copy Claude Code command",
  copy: "Copy",
  copied: "Copied",
  tokenPlaceholder: "<your access token>",
  unexpected: "Unexpected error",
};
