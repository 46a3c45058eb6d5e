// The local MCP endpoint end to end: the main page starts the server at launch from the
// workspace's settings and the token in the secret store, and an outside client on 127.0.0.1
// speaks JSON-RPC to it with the bearer token.
import { createServer } from "node:net";
import { randomBytes, randomUUID } from "node:crypto";
import { resolve } from "node:path";
import { loadPageBundle } from "./fixtures/pageBundle";
import { test, expect } from "./harness";
import { freePort, ok, rpc, sdkClient, servedWorkspace } from "./mcpClient";
import { Sql, workspace, SAMPLE, SAMPLE_TAGS } from "./memoSeed";

test.use({ hostOptions: workspace });

test("an outside client initializes, lists the tools and searches the memos through the page", async ({ host, page }) => {
  const { ids, port, token } = await servedWorkspace(host);

  await host.open(page);
  await expect.poll(async () => (await host.invoke("mcp_running", {}, "capture")).ok, { timeout: 15_000 }).toBe(port);

  const init = await rpc(port, token, { jsonrpc: "2.0", id: 1, method: "initialize", params: { protocolVersion: "2025-03-26" } });
  expect(init.status).toBe(200);
  expect(await init.json()).toMatchObject({
    jsonrpc: "2.0",
    id: 1,
    result: { protocolVersion: "2025-03-26", serverInfo: { name: "quenlow", version: "0.1.0" }, capabilities: { tools: {} } },
  });
  expect((await rpc(port, token, { jsonrpc: "2.0", method: "notifications/initialized" })).status).toBe(202);

  const list = await (await rpc(port, token, { jsonrpc: "2.0", id: 2, method: "tools/list" })).json();
  expect(list.result.tools).toHaveLength(14);
  expect(list.result.tools[5]).toMatchObject({ name: "search_memos", inputSchema: { required: ["query"] } });

  const memo = SAMPLE[0];
  const search = await (
    await rpc(port, token, { jsonrpc: "2.0", id: 3, method: "tools/call", params: { name: "search_memos", arguments: { query: memo.name } } })
  ).json();
  expect(search.result.isError).toBe(false);
  expect(search.result.structuredContent.hits[0]).toMatchObject({ memoId: ids[memo.name], name: memo.name, nameMatch: true });
  expect(JSON.parse(search.result.content[0].text)).toEqual(search.result.structuredContent);

  const batch = await (
    await rpc(port, token, [
      { jsonrpc: "2.0", id: 4, method: "tools/call", params: { name: "inspect_memo", arguments: { memoId: ids[memo.name] } } },
      { jsonrpc: "2.0", id: 5, method: "tools/call", params: { name: "filter_memos", arguments: { limit: 2 } } },
    ])
  ).json();
  expect(batch.map((a: { id: number }) => a.id)).toEqual([4, 5]);
  expect(batch[0].result.structuredContent.memo).toMatchObject({ id: ids[memo.name], name: memo.name });
  expect(batch[1].result.structuredContent).toMatchObject({ total: SAMPLE.length, limit: 2, hasMore: true });

  const refused = await rpc(port, randomBytes(32).toString("base64url"), { jsonrpc: "2.0", id: 6, method: "ping" });
  expect(refused.status).toBe(401);
  const foreign = await rpc(port, token, { jsonrpc: "2.0", id: 7, method: "ping" }, { Origin: "https://evil.example" });
  expect(foreign.status).toBe(403);
});

test("the official MCP client connects with the token, lists the tools and calls every read tool", async ({ host, page }) => {
  const { ids, port, token, sql } = await servedWorkspace(host);
  const memo = SAMPLE[0];
  const other = SAMPLE[1];
  const linkType = randomUUID();
  await sql.run("INSERT INTO edge_type (id, name, color_hex) VALUES (?, 'serves', '#111111')", [linkType]);
  await sql.run("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES (?, ?, ?, ?)", [
    randomUUID(),
    ids[memo.name],
    ids[other.name],
    linkType,
  ]);

  await host.open(page);
  await expect.poll(async () => (await host.invoke("mcp_running", {}, "capture")).ok, { timeout: 15_000 }).toBe(port);

  const { client, transport } = sdkClient(port, token);
  await client.connect(transport);
  try {
    expect(client.getServerVersion()).toEqual({ name: "quenlow", version: "0.1.0" });
    expect(client.getInstructions()).toContain("Quenlow is a personal knowledge graph.");
    const { tools } = await client.listTools();
    expect(tools.map((t) => t.name)).toEqual([
      "get_workspace",
      "list_tags",
      "list_link_types",
      "create_tag",
      "create_link_type",
      "search_memos",
      "inspect_memo",
      "list_neighbors",
      "filter_memos",
      "propose_memo_edits",
      "submit_draft",
      "list_drafts",
      "revise_draft",
      "discard_draft",
    ]);

    const call = async (name: string, args: Record<string, unknown> = {}) => {
      const result = await client.callTool({ name, arguments: args });
      expect(result.isError, `${name}: ${JSON.stringify(result.content)}`).toBe(false);
      return result.structuredContent as Record<string, any>;
    };
    const workspacePath = (await call("get_workspace")) as { name: string; path: string };
    expect(workspacePath.path).toBeTruthy();
    expect(workspacePath.path.endsWith(`/${workspacePath.name}`)).toBe(true);
    // The workspace starts with its own vocabulary next to the seeded one.
    const tagNames = (await call("list_tags")).tags.map((t: { name: string }) => t.name);
    expect(tagNames).toEqual(expect.arrayContaining(Object.keys(SAMPLE_TAGS)));
    expect(tagNames).toEqual([...tagNames].sort((a, b) => a.localeCompare(b)));
    expect((await call("list_link_types")).linkTypes).toContainEqual({ id: linkType, name: "serves", colorHex: "#111111", description: null });
    expect((await call("search_memos", { query: memo.name })).hits[0]).toMatchObject({ memoId: ids[memo.name], nameMatch: true });
    expect((await call("inspect_memo", { memoId: ids[memo.name] })).memo).toMatchObject({ id: ids[memo.name], name: memo.name });
    expect((await call("list_neighbors", { memoIds: [ids[memo.name]], direction: "outgoing" })).neighbors).toEqual([
      expect.objectContaining({ memoId: ids[other.name], name: other.name, viaLinks: [expect.objectContaining({ linkTypeName: "serves" })] }),
    ]);
    expect(await call("filter_memos", { limit: 2 })).toMatchObject({ total: SAMPLE.length, limit: 2, hasMore: true });
    // A tool failure reaches the client as a result it can read, not as a protocol error.
    const failed = await client.callTool({ name: "inspect_memo", arguments: {} });
    expect(failed).toMatchObject({ isError: true, structuredContent: { message: 'inspect_memo: "memoId" must be a non-empty string' } });
  } finally {
    await client.close();
  }

  const wrong = sdkClient(port, randomBytes(32).toString("base64url"));
  await expect(wrong.client.connect(wrong.transport)).rejects.toThrow(/401|unauthorized/i);
  const foreign = sdkClient(port, token, { Origin: "https://evil.example" });
  await expect(foreign.client.connect(foreign.transport)).rejects.toThrow(/403|origin not allowed/i);
});

test("a reloaded page stops the server it finds and starts none while the workspace has it off", async ({ host, page }) => {
  await ok(host, "mcp_start", { port: await freePort(), token: randomBytes(32).toString("base64url") });
  await host.open(page);
  await expect.poll(async () => (await host.invoke("mcp_running", {}, "capture")).ok, { timeout: 15_000 }).toBeNull();
});

test("the settings section's first switch-on makes a token and starts the server a client can reach", async ({ host, page }) => {
  const port = await freePort();
  const sql = await Sql.open(host);
  await sql.run("INSERT INTO app_setting (key, value) VALUES ('mcpPort', ?)", [String(port)]);
  await host.open(page);
  await loadPageBundle(page, resolve(__dirname, "fixtures/mcp-section-entry.ts"), "mcp-section", "__mcpSection");
  const status = page.getByTestId("mcp-status");
  await expect(status).toHaveText("Disabled");

  await page.getByRole("switch", { name: "Enable external control via MCP" }).click();
  await expect(status).toHaveText("Running");
  const token = (await page.getByTestId("mcp-token-value").textContent())!;
  expect(token).toMatch(/^[A-Za-z0-9_-]{43}$/);
  await expect(page.getByTestId("mcp-config-json")).toContainText(`Bearer ${token}`);
  await expect(page.getByTestId("mcp-endpoint")).toHaveText(`http://127.0.0.1:${port}/mcp`);
  expect((await rpc(port, token, { jsonrpc: "2.0", id: 1, method: "ping" })).status).toBe(200);
  await page.screenshot({ path: test.info().outputPath("external-control.png"), fullPage: true });

  await page.getByLabel("MCP port").fill("80");
  await page.getByRole("button", { name: "Save" }).click();
  await expect(page.getByText("Port must be an integer between 1024 and 65535.")).toBeVisible();

  // A port someone else holds: the bind failure shows in the badge while the switch stays on.
  const holder = createServer().listen(0, "127.0.0.1");
  await new Promise((done) => holder.once("listening", done));
  const busy = (holder.address() as { port: number }).port;
  await page.getByLabel("MCP port").fill(String(busy));
  await page.getByRole("button", { name: "Save" }).click();
  await expect(status).toContainText("Not running · ");
  await expect(page.getByRole("switch", { name: "Enable external control via MCP" })).toHaveAttribute("aria-checked", "true");
  // The long error wraps beside the heading rather than squeezing it.
  const heading = (await page.locator(".external-control-settings .set-section__heading").boundingBox())!;
  const header = (await page.locator(".external-control-settings .set-section__header").boundingBox())!;
  expect(heading.width).toBeGreaterThan(header.width / 2);
  await page.screenshot({ path: test.info().outputPath("external-control-busy.png"), fullPage: true });
  holder.close();
});

test("the settings section fits the smallest main window and shows a refused port beside the field", async ({ host, page }) => {
  await page.setViewportSize({ width: 960, height: 800 });
  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  await page.getByTestId("settings-tab-mcp").click();
  const section = page.locator("#settings-mcp");
  await section.getByRole("switch", { name: "Enable external control via MCP" }).click();
  await expect(section.getByTestId("mcp-token-value")).toHaveText(/^[A-Za-z0-9_-]{43}$/);

  // Nothing scrolls sideways, and every control of the token row is inside the section.
  const overflow = await page.evaluate(() =>
    [document.scrollingElement!, ...document.querySelectorAll("*")]
      .filter((el) => el === document.scrollingElement || ["auto", "scroll"].includes(getComputedStyle(el).overflowX))
      .filter((el) => el.scrollWidth > el.clientWidth + 1)
      .map((el) => el.className || el.tagName),
  );
  expect(overflow).toEqual([]);
  const box = (await section.boundingBox())!;
  for (const name of ["Copy access token", "Rotate", "Clear"]) {
    const button = (await section.getByRole("button", { name, exact: true }).boundingBox())!;
    expect(button.x + button.width, name).toBeLessThanOrEqual(box.x + box.width);
  }

  const port = section.getByLabel("MCP port");
  await port.scrollIntoViewIfNeeded();
  await port.fill("80");
  await section.getByRole("button", { name: "Save" }).click();
  const refusal = section.getByRole("alert");
  await expect(refusal).toHaveText("Port must be an integer between 1024 and 65535.");
  await expect(refusal).toBeInViewport();
  // Right below the value it is about.
  const field = (await port.boundingBox())!;
  const shown = (await refusal.boundingBox())!;
  expect(shown.y).toBeGreaterThan(field.y);
  expect(shown.y - (field.y + field.height)).toBeLessThan(80);
  await page.screenshot({ path: test.info().outputPath("external-control-960.png") });
});
