// The record the host builds from the application in front when a capture starts. Every field
// comes from another program or a web page: it is shown as text and never trusted as markup.

export interface PageExtraction {
  /** The extractor's name, or "failed". */
  kind: string;
  pageKind?: string;
  warnings?: unknown;
  [field: string]: unknown;
}

export interface NowPlayingTrack {
  name?: string | null;
  artist?: string | null;
  album?: string | null;
  albumArtist?: string | null;
  url?: string | null;
  artworkUrl?: string | null;
  durationMs?: number | null;
  trackNumber?: number | null;
  popularity?: number | null;
  genre?: string | null;
  releaseYear?: number | null;
  composer?: string | null;
  trackId?: string | null;
}

export type CapturedContext =
  | { kind: "browser-tab"; appName: string; url: string | null; title: string | null; extraction: PageExtraction; pdfText?: string }
  | {
      kind: "note";
      appName: string;
      title: string | null;
      body: string | null;
      folder: string | null;
      modifiedAt: string | null;
      createdAt?: string | null;
      tags?: string[] | null;
      locked: boolean;
    }
  | {
      kind: "mail";
      appName: string;
      subject: string | null;
      sender: string | null;
      recipient: string | null;
      dateReceived: string | null;
      body: string | null;
    }
  | { kind: "now-playing"; appName: string; source: "spotify" | "apple-music"; playerState: string; track: NowPlayingTrack }
  | {
      kind: "app";
      appName: string;
      bundlePath: string | null;
      bundleId: string | null;
      windowTitle: string | null;
      selectedText: string | null;
      document: { name: string | null; path: string | null } | null;
      pdfText?: string;
    }
  | { kind: "self"; appName: string }
  | { kind: "error"; message: string; raw?: string };

/** A context that can be queued for classification. */
export function isUsable(context: CapturedContext | null): context is CapturedContext {
  return context !== null && context.kind !== "error";
}

/** What the panel broadcasts for the main window's classification queue. */
export interface ClassificationRequest {
  context: CapturedContext;
  guidelines: string;
  memoLimit: number | null;
}
