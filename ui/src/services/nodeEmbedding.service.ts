// One vector per memo and embedder (table node_embedding): encoding, the upsert, the matrix of
// one embedder's vectors, and the nearest-memo search over it.
//
// Vectors are L2-normalised when written, so a search costs one dot product per memo. The
// encoding is the float32 components little-endian, as padded standard Base64.

import { and, eq, sql } from "drizzle-orm";
import { db } from "../db/database";
import { ServiceException, ValidationException, type ValidationIssue } from "../core/errors";
import { nodeEmbedding } from "../db/schema";
import { EmbedderException } from "./ai/errors";

export interface EmbeddingMatrix {
  embedderId: string;
  /** 0 when the embedder has no vectors. */
  dimensions: number;
  nodeIds: string[];
  /** nodeIds.length × dimensions components; row i belongs to nodeIds[i]. */
  matrix: Float32Array;
}

export interface ScoredHit {
  nodeId: string;
  score: number;
}

/** The embedding as a hidden memo's payload keeps it. */
export interface StoredEmbedding {
  embedderId: string;
  dimensions: number;
  vectorBase64: string;
}

export function normalizeVector(vector: Float32Array): Float32Array {
  let sum = 0;
  for (let i = 0; i < vector.length; i++) sum += vector[i] * vector[i];
  const length = Math.sqrt(sum);
  if (length === 0 || !Number.isFinite(length)) throw new ServiceException("Cannot normalize a zero-length vector");
  const out = new Float32Array(vector.length);
  for (let i = 0; i < vector.length; i++) out[i] = vector[i] / length;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Base64 of float32 bytes, written by hand: the matrix load decodes straight into its buffer.

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Indexed by the whole UTF-16 code unit: a character outside ASCII is no Base64 digit.
const DECODE = new Int8Array(65536).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) DECODE[ALPHABET.charCodeAt(i)] = i;
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

function floatBytes(vector: Float32Array): Uint8Array {
  if (LITTLE_ENDIAN) return new Uint8Array(vector.buffer, vector.byteOffset, vector.byteLength);
  const bytes = new Uint8Array(vector.length * 4);
  const view = new DataView(bytes.buffer);
  vector.forEach((v, i) => view.setFloat32(i * 4, v, true));
  return bytes;
}

export function encodeVector(vector: Float32Array): string {
  const bytes = floatBytes(vector);
  let out = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) out += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(out);
}

/** Bytes that the Base64 text holds, or -1 when it is not padded standard Base64. */
function decodedLength(text: string): number {
  if (text.length % 4 !== 0) return -1;
  let pad = 0;
  if (text.endsWith("==")) pad = 2;
  else if (text.endsWith("=")) pad = 1;
  return (text.length / 4) * 3 - pad;
}

/** The engine's own Base64 reader, where it has one (WebKit, recent Chromium). */
type Base64Target = Uint8Array & {
  setFromBase64?: (text: string, options: { lastChunkHandling: "strict" }) => { read: number; written: number };
};
const NATIVE_BASE64 = typeof (Uint8Array.prototype as Base64Target).setFromBase64 === "function";

/**
 * Decodes into `out` (exactly the decoded length, which the caller has checked against the
 * text's length); false on a character outside the alphabet.
 */
function decodeInto(text: string, out: Uint8Array): boolean {
  if (NATIVE_BASE64) {
    // Straight into the matrix; strict padding, and since the length fits, every character
    // must be one of the alphabet (white space, which this reader skips, would leave bytes short).
    try {
      const { read, written } = (out as Base64Target).setFromBase64!(text, { lastChunkHandling: "strict" });
      return read === text.length && written === out.length;
    } catch {
      return false;
    }
  }
  let o = 0;
  const n = text.length;
  for (let i = 0; i < n; i += 4) {
    const a = DECODE[text.charCodeAt(i)];
    const b = DECODE[text.charCodeAt(i + 1)];
    const c3 = text.charCodeAt(i + 2);
    const d4 = text.charCodeAt(i + 3);
    // Padding only ends the text: "x=" or "==" in its last group.
    const last = i + 4 >= n;
    const c = c3 === 61 && last && d4 === 61 ? 0 : DECODE[c3];
    const d = d4 === 61 && last ? 0 : DECODE[d4];
    if ((a | b | c | d) < 0) return false;
    const triple = (a << 18) | (b << 12) | (c << 6) | d;
    out[o++] = triple >> 16;
    if (o < out.length) out[o++] = (triple >> 8) & 255;
    if (o < out.length) out[o++] = triple & 255;
  }
  return true;
}

function byteLengthError(n: number, d: number): ServiceException {
  return new ServiceException(`Vector byte length ${n} does not match expected dimensions ${d} (${d * 4} bytes)`);
}

/** Decodes one stored value; its byte count must be `dimensions` × 4. */
export function decodeVector(text: string, dimensions: number): Float32Array {
  const n = decodedLength(text);
  if (n !== dimensions * 4) throw byteLengthError(n, dimensions);
  const out = new Float32Array(dimensions);
  decodeRow(text, out, 0, dimensions);
  return out;
}

function decodeRow(text: string, matrix: Float32Array, row: number, dimensions: number): void {
  const bytes = new Uint8Array(matrix.buffer, matrix.byteOffset + row * dimensions * 4, dimensions * 4);
  if (!decodeInto(text, bytes)) throw new ServiceException("Stored vector is not valid Base64");
  if (!LITTLE_ENDIAN) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    for (let i = 0; i < dimensions; i++) matrix[row * dimensions + i] = view.getFloat32(i * 4, true);
  }
}

/** Whether a stored value holds exactly `dimensions` components of valid Base64. */
export function isWellFormedVector(text: string, dimensions: number): boolean {
  if (!Number.isInteger(dimensions) || dimensions <= 0) return false;
  if (decodedLength(text) !== dimensions * 4) return false;
  return decodeInto(text, new Uint8Array(dimensions * 4));
}

// ---------------------------------------------------------------------------------------------
// Store

export interface StoreEmbeddingInput {
  nodeId: string;
  embedderId: string;
  vector: Float32Array;
}

export async function storeEmbedding(input: StoreEmbeddingInput): Promise<void> {
  const issues: ValidationIssue[] = [];
  if (typeof input?.nodeId !== "string" || input.nodeId.length === 0) issues.push({ path: "nodeId", message: "Invalid input" });
  if (typeof input?.embedderId !== "string" || input.embedderId.length === 0)
    issues.push({ path: "embedderId", message: "Invalid input" });
  if (!(input?.vector instanceof Float32Array)) issues.push({ path: "vector", message: "Invalid input" });
  if (issues.length) throw new ValidationException("Invalid embedding input", issues);
  const normalized = normalizeVector(input.vector);
  await upsertRow(input.nodeId, input.embedderId, normalized.length, encodeVector(normalized));
}

/** Writes a row as given; a later write for the same memo and embedder replaces it. */
export async function upsertRow(nodeId: string, embedderId: string, dimensions: number, vectorBase64: string): Promise<void> {
  await db()
    .insert(nodeEmbedding)
    .values({ nodeId, embedderId, dimensions, vectorBase64, updatedAt: new Date() })
    .onConflictDoUpdate({
      target: [nodeEmbedding.nodeId, nodeEmbedding.embedderId],
      set: { dimensions, vectorBase64, updatedAt: sql`(unixepoch())` },
    });
}

export async function loadEmbeddingMatrix(embedderId: string): Promise<EmbeddingMatrix> {
  const rows = await db()
    .select({ nodeId: nodeEmbedding.nodeId, dimensions: nodeEmbedding.dimensions, vectorBase64: nodeEmbedding.vectorBase64 })
    .from(nodeEmbedding)
    .where(eq(nodeEmbedding.embedderId, embedderId));
  if (rows.length === 0) return { embedderId, dimensions: 0, nodeIds: [], matrix: new Float32Array(0) };
  const dimensions = rows[0].dimensions;
  const matrix = new Float32Array(rows.length * dimensions);
  const nodeIds = new Array<string>(rows.length);
  rows.forEach((row, i) => {
    if (row.dimensions !== dimensions)
      throw new EmbedderException(`Embedding dimensions mismatch for embedder "${embedderId}"`, {
        embedderId,
        stage: "dimensionsMismatch",
        dimensions: { expected: dimensions, actual: row.dimensions },
      });
    const n = decodedLength(row.vectorBase64);
    if (n !== dimensions * 4) throw byteLengthError(n, dimensions);
    decodeRow(row.vectorBase64, matrix, i, dimensions);
    nodeIds[i] = row.nodeId;
  });
  return { embedderId, dimensions, nodeIds, matrix };
}

export async function embeddedNodeIds(embedderId: string): Promise<string[]> {
  const rows = await db().select({ nodeId: nodeEmbedding.nodeId }).from(nodeEmbedding).where(eq(nodeEmbedding.embedderId, embedderId));
  return rows.map((r) => r.nodeId);
}

/** Visible memos without a vector of the embedder. */
export async function countUnsearchable(embedderId: string): Promise<number> {
  // A plain statement answers each row as its list of values, not as an object.
  const rows = await db().values<[number]>(
    sql`SELECT COUNT(*) AS n FROM node WHERE hidden IS NOT 1 AND NOT EXISTS (SELECT 1 FROM node_embedding e WHERE e.node_id = node.id AND e.embedder_id = ${embedderId})`,
  );
  return Number(rows[0]?.[0] ?? 0);
}

export async function deleteEmbedding(nodeId: string, embedderId: string): Promise<void> {
  await db().delete(nodeEmbedding).where(and(eq(nodeEmbedding.nodeId, nodeId), eq(nodeEmbedding.embedderId, embedderId)));
}

// ---------------------------------------------------------------------------------------------
// Search

/** The k rows closest to the query by cosine, best first; among equal scores the earlier row wins. */
export function topK(m: EmbeddingMatrix, query: Float32Array | readonly number[], k: number): ScoredHit[] {
  const rows = m.nodeIds.length;
  if (k <= 0 || rows === 0) return [];
  if (query.length !== m.dimensions)
    throw new ServiceException(`Query vector length ${query.length} does not match embedding dimensions ${m.dimensions}`);
  const q = normalizeVector(Float32Array.from(query));
  const d = m.dimensions;
  const size = Math.min(k, rows);
  // A binary min-heap of (score, row), the smallest score at the top.
  const scores = new Float64Array(size);
  const index = new Int32Array(size);
  let count = 0;
  const data = m.matrix;
  for (let r = 0; r < rows; r++) {
    let s = 0;
    const base = r * d;
    for (let i = 0; i < d; i++) s += data[base + i] * q[i];
    if (count < size) {
      let c = count++;
      while (c > 0) {
        const p = (c - 1) >> 1;
        if (scores[p] <= s) break;
        scores[c] = scores[p];
        index[c] = index[p];
        c = p;
      }
      scores[c] = s;
      index[c] = r;
    } else if (s > scores[0]) {
      let c = 0;
      for (;;) {
        const l = 2 * c + 1;
        if (l >= size) break;
        const rr = l + 1;
        const child = rr < size && scores[rr] < scores[l] ? rr : l;
        if (scores[child] >= s) break;
        scores[c] = scores[child];
        index[c] = index[child];
        c = child;
      }
      scores[c] = s;
      index[c] = r;
    }
  }
  const hits: { score: number; row: number }[] = [];
  for (let i = 0; i < count; i++) hits.push({ score: scores[i], row: index[i] });
  hits.sort((a, b) => b.score - a.score || a.row - b.row);
  return hits.map((h) => ({ nodeId: m.nodeIds[h.row], score: h.score }));
}
