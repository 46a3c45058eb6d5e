// The Markdown vault import: the host reads the notes, this module parses them, shows what an
// import would add, and imports the new ones as memos with tags, aliases, links and a file
// reference each. The vault itself is never changed.
//
// The bookmarks are made first, outside the database; every write then runs in one
// transaction, so a failed import leaves nothing half-linked and a retry imports cleanly.

import { isNotNull } from "drizzle-orm";
import { classification, embeddings } from "../app/ports";
import { db, withTransaction } from "../db/database";
import type { Db } from "../db/driver";
import { node } from "../db/schema";
import { createBookmarksOfPresent, chooseOnePath, scanVault, type MarkdownNoteFile } from "../host/files";
import { failureMessage } from "../ipc";
import { createStore, type Store } from "../core/store";
import { showToast } from "../kit/toast";
import { createEdges, type CreateEdgeInput } from "../services/edge.service";
import { addImpliedTag, insertImplicationsOfNewTags, listImpliedTags, type Implication } from "../services/impliedTag.service";
import { createNodes } from "../services/node.service";
import { addTagsToNodes } from "../services/nodeTag.service";
import { randomPaletteColor } from "../services/palette";
import { ensureGenericLinkType } from "../services/seed.service";
import { createTags, listTags } from "../services/tag.service";
import { VAULT_TEXTS as T } from "./texts";
import { planTags, tagKey, type TagPlan } from "./tagPlan";
import { parseVaultNote, type ParsedNote } from "./vaultParser";

export const AI_BATCH_SIZE = 10;
const TOKENS_PER_BATCH = 2000;
const CHARS_PER_TOKEN = 4;
const PARSE_SLICE = 200;
const NOTES_PER_SLICE = 200;

export interface NewNote {
  file: MarkdownNoteFile;
  parsed: ParsedNote;
}

export interface VaultImportPreview {
  newNotes: NewNote[];
  skippedExisting: number;
  /** Entries the scan passed by because they could not be read. */
  unreadable: number;
  existingMemoIdByPath: Map<string, string>;
  nameIndex: Map<string, string>;
  distinctTagCount: number;
  newTagCount: number;
  resolvableLinkCount: number;
  untaggedCount: number;
  aiBatchCount: number;
  estimatedAiTokens: number;
}

export interface VaultImportResult {
  memosCreated: number;
  linksCreated: number;
  untaggedMemoIds: string[];
}

export type MarkdownImportState =
  | { kind: "idle" }
  | { kind: "scanning" }
  | { kind: "confirming"; folder: string; preview: VaultImportPreview }
  | { kind: "importing"; done: number; total: number }
  | { kind: "error"; message: string };

export const markdownImportState: Store<MarkdownImportState> = createStore<MarkdownImportState>({ kind: "idle" });

let running = false;

/** Whether an import is under way (it goes on after "Continue in background"). */
export function vaultImportRunning(): boolean {
  return running;
}

const noteTags = (notes: readonly NewNote[]) => notes.flatMap(({ parsed }) => parsed.tags);

const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

const yieldToLoop = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The (from, to) path pairs of the new notes' wikilinks that name another scanned note. */
export function resolveLinks(newNotes: readonly NewNote[], nameIndex: ReadonlyMap<string, string>): [string, string][] {
  const pairs: [string, string][] = [];
  const seen = new Set<string>();
  for (const { file, parsed } of newNotes) {
    for (const target of parsed.wikilinkTargets) {
      const parts = target.split("/");
      const key = parts[parts.length - 1].trim().toLowerCase();
      const to = nameIndex.get(key);
      if (!to || to === file.path) continue;
      const id = `${file.path}\u0000${to}`;
      if (seen.has(id)) continue;
      seen.add(id);
      pairs.push([file.path, to]);
    }
  }
  return pairs;
}

export async function previewVaultImport(files: readonly MarkdownNoteFile[], unreadable = 0): Promise<VaultImportPreview> {
  const parsed: ParsedNote[] = [];
  for (let i = 0; i < files.length; i++) {
    parsed.push(parseVaultNote(files[i].content));
    if ((i + 1) % PARSE_SLICE === 0) await yieldToLoop();
  }
  const rows = await db().select({ id: node.id, filePath: node.filePath }).from(node).where(isNotNull(node.filePath));
  const existingMemoIdByPath = new Map<string, string>();
  for (const row of rows) if (row.filePath !== null) existingMemoIdByPath.set(row.filePath, row.id);

  const newNotes: NewNote[] = [];
  files.forEach((file, i) => {
    if (!existingMemoIdByPath.has(file.path)) newNotes.push({ file, parsed: parsed[i] });
  });

  const nameIndex = new Map<string, string>();
  for (const file of files) {
    const key = file.name.toLowerCase();
    if (!nameIndex.has(key)) nameIndex.set(key, file.path);
  }

  const plan = planTags(noteTags(newNotes), await listTags(), await listImpliedTags());

  const untagged = newNotes.filter((n) => n.parsed.tags.length === 0);
  const aiBatchCount = Math.ceil(untagged.length / AI_BATCH_SIZE);
  const estimatedAiTokens =
    untagged.reduce((sum, n) => sum + Math.ceil(n.file.content.length / CHARS_PER_TOKEN), 0) + TOKENS_PER_BATCH * aiBatchCount;

  return {
    newNotes,
    skippedExisting: files.length - newNotes.length,
    unreadable,
    existingMemoIdByPath,
    nameIndex,
    distinctTagCount: plan.touched.size,
    newTagCount: plan.creates.length,
    resolvableLinkCount: resolveLinks(newNotes, nameIndex).length,
    untaggedCount: untagged.length,
    aiBatchCount,
    estimatedAiTokens,
  };
}

export async function startVaultImport(): Promise<void> {
  if (markdownImportState.get().kind === "scanning") return;
  if (running) {
    showToast({ title: T.alreadyRunningTitle, detail: T.alreadyRunningDetail });
    return;
  }
  let folder: string | null;
  try {
    folder = await chooseOnePath({ title: T.chooserTitle, directory: true });
  } catch (error) {
    markdownImportState.set({ kind: "error", message: failureMessage(error, "Failed to open the folder chooser") });
    return;
  }
  if (!folder) return;
  markdownImportState.set({ kind: "scanning" });
  try {
    const scan = await scanVault(folder);
    const preview = await previewVaultImport(scan.files, scan.unreadable);
    markdownImportState.set({ kind: "confirming", folder, preview });
  } catch (error) {
    markdownImportState.set({ kind: "error", message: failureMessage(error, "Failed to read the vault") });
  }
}

/** Creates the planned tags and implications; answers the tag id of every nested tag's key. */
async function writeTagPlan(plan: TagPlan, implications: Implication[], tx: Db): Promise<Map<string, string>> {
  const ids = await createTags(
    plan.creates.map(({ name }) => ({ name, colorHex: randomPaletteColor() })),
    tx,
  );
  const idOf = new Map(plan.creates.map(({ ref }, i) => [ref, ids[i]]));
  const real = (ref: string) => idOf.get(ref) ?? ref;
  // A new tag carries no memo yet, so its implications need no back-fill and go in one batch,
  // first, so that an existing tag given a parent (the long way, which tags the memos already
  // carrying it) brings the whole closure above that parent.
  const pairs = plan.implies.map((i) => ({ tagId: real(i.tagId), impliedId: real(i.impliedId), ofNewTag: idOf.has(i.tagId) }));
  await insertImplicationsOfNewTags(pairs.filter((p) => p.ofNewTag), tx);
  for (const { tagId, impliedId, ofNewTag } of pairs) {
    if (!ofNewTag) await addImpliedTag({ tagId, impliedId }, tx);
    implications.push({ tagId, impliedId });
  }
  return new Map([...plan.tagOf].map(([key, ref]) => [key, real(ref)]));
}

async function importNotes(
  preview: VaultImportPreview,
  bookmarks: readonly string[],
  onProgress: (done: number) => void,
): Promise<VaultImportResult & { createdIds: string[] }> {
  // Read before the transaction: inside it, every statement goes through its handle.
  const existing = await listTags();
  const implications = [...(await listImpliedTags())];
  return withTransaction(async (tx) => {
    const plan = planTags(noteTags(preview.newNotes), existing, implications);
    const tagIdOf = await writeTagPlan(plan, implications, tx);
    const memoIdByPath = new Map(preview.existingMemoIdByPath);
    const created: string[] = [];
    const untaggedMemoIds: string[] = [];
    // A slice of notes per few statements: each statement is a round trip through the host's
    // bridge, and the progress moves once per slice.
    for (let start = 0; start < preview.newNotes.length; start += NOTES_PER_SLICE) {
      const slice = preview.newNotes.slice(start, start + NOTES_PER_SLICE);
      const ids = await createNodes(
        slice.map(({ file, parsed }, k) => {
          const body = parsed.body.trim();
          return {
            name: file.name,
            note: body ? body : null,
            fileReference: { bookmark: bookmarks[start + k], path: file.path },
            searchTerms: parsed.aliases,
            createdAt: parsed.created ?? new Date(file.createdAtMs),
          };
        }),
        tx,
      );
      const assignments: { nodeId: string; tagId: string }[] = [];
      slice.forEach(({ file, parsed }, k) => {
        const id = ids[k];
        memoIdByPath.set(file.path, id);
        created.push(id);
        if (parsed.tags.length === 0) untaggedMemoIds.push(id);
        for (const tag of parsed.tags) {
          const last = tagIdOf.get(tagKey(tag));
          if (last) assignments.push({ nodeId: id, tagId: last });
        }
      });
      await addTagsToNodes(assignments, implications, tx);
      onProgress(created.length);
    }
    const related = await ensureGenericLinkType(tx);
    const links: CreateEdgeInput[] = [];
    for (const [from, to] of resolveLinks(preview.newNotes, preview.nameIndex)) {
      const fromId = memoIdByPath.get(from);
      const toId = memoIdByPath.get(to);
      if (!fromId || !toId || fromId === toId) continue;
      links.push({ fromNodeId: fromId, toNodeId: toId, edgeTypeId: related.id });
    }
    const linksCreated = await createEdges(links, tx);
    return { memosCreated: created.length, linksCreated, untaggedMemoIds, createdIds: created };
  });
}

export async function runVaultImport(classifyUntagged: boolean): Promise<void> {
  const state = markdownImportState.get();
  if (state.kind !== "confirming" || running) return;
  const { preview } = state;
  let total = preview.newNotes.length;
  if (total === 0) {
    markdownImportState.set({ kind: "idle" });
    showToast({ title: T.nothingTitle, detail: preview.skippedExisting > 0 ? T.allImported : T.noNotes });
    return;
  }
  running = true;
  markdownImportState.set({ kind: "importing", done: 0, total });
  const progress = (done: number) => {
    if (markdownImportState.get().kind === "importing") markdownImportState.set({ kind: "importing", done, total });
  };
  try {
    // A note removed since the preview is left out and named; the others still import.
    const bookmarks = await createBookmarksOfPresent(preview.newNotes.map(({ file }) => file.path));
    const present = preview.newNotes.filter((_, i) => bookmarks[i] !== null);
    const skipped = preview.newNotes.filter((_, i) => bookmarks[i] === null).map(({ file }) => baseName(file.path));
    total = present.length;
    progress(0);
    const result = await importNotes(
      { ...preview, newNotes: present },
      bookmarks.filter((b): b is string => b !== null),
      progress,
    );
    embeddings.get().queueForReembedding(result.createdIds);
    showToast({ title: T.doneTitle, detail: T.done(result.memosCreated, result.linksCreated, skipped) });
    if (classifyUntagged && result.untaggedMemoIds.length > 0) {
      const groups = [];
      for (let i = 0; i < result.untaggedMemoIds.length; i += AI_BATCH_SIZE) {
        const memoIds = result.untaggedMemoIds.slice(i, i + AI_BATCH_SIZE);
        groups.push({ label: T.batchLabel(memoIds.length), memoIds });
      }
      classification.get().enqueueReclassifyBatch(groups, "");
    }
  } catch (error) {
    showToast({ title: T.failedTitle, detail: failureMessage(error, "Failed to import the vault") });
  } finally {
    running = false;
    if (markdownImportState.get().kind === "importing") markdownImportState.set({ kind: "idle" });
  }
}

export function closeVaultImport(): void {
  markdownImportState.set({ kind: "idle" });
}
