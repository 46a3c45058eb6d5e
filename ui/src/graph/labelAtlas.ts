// Where each label's picture lives in the atlas pages: shelves of equal height filled left to
// right, the least recently used pictures given up when every page is full. Pure bookkeeping,
// free of the GPU library, so it runs under Node.

export const ATLAS_PAGE_WIDTH = 2048;
export const ATLAS_PAGE_HEIGHT = 1024;
export const ATLAS_MAX_PAGES = 8;
/** Empty texels around each picture, so filtering at its edge never reads a neighbour. */
export const ATLAS_PAD = 1;

/** A picture's place: its texels start at (x, y) of the page, padding excluded. */
export interface AtlasSlot {
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

interface Shelf {
  page: number;
  y: number;
  /** Rows the shelf has on its page. */
  capacity: number;
  /** Padded height of the pictures it holds now; capacity while it is empty. */
  height: number;
  /** Free spans [x0, x1) in order, none touching. */
  free: [number, number][];
  used: number;
}

interface Entry {
  slot: AtlasSlot;
  shelf: Shelf;
  x0: number;
  x1: number;
  usedIn: number;
}

/** A shelf takes a picture a little lower than its others, not one far lower (rows would go to waste). */
const SHELF_FIT = 0.7;

export class AtlasPacker {
  private readonly shelves: Shelf[] = [];
  /** Next free row of each page. */
  private readonly pageTop: number[] = [];
  /** In order of last use, least recent first. */
  private readonly entries = new Map<string, Entry>();

  constructor(
    readonly pageWidth = ATLAS_PAGE_WIDTH,
    readonly pageHeight = ATLAS_PAGE_HEIGHT,
    readonly maxPages = ATLAS_MAX_PAGES,
  ) {}

  get pages(): number {
    return this.pageTop.length;
  }

  get size(): number {
    return this.entries.size;
  }

  /** The picture's place, noted as used in `frame`; undefined when it has none. */
  use(key: string, frame: number): AtlasSlot | undefined {
    const e = this.entries.get(key);
    if (!e) return undefined;
    if (e.usedIn !== frame) {
      e.usedIn = frame;
      this.entries.delete(key);
      this.entries.set(key, e);
    }
    return e.slot;
  }

  /**
   * Room for a new picture of width × height texels, used in `frame`. Gives up pictures not
   * used in this frame, least recent first, when no page has room; null when even that fails.
   */
  place(key: string, width: number, height: number, frame: number): AtlasSlot | null {
    const w = width + 2 * ATLAS_PAD;
    const h = height + 2 * ATLAS_PAD;
    if (w > this.pageWidth || h > this.pageHeight) return null;
    this.release(key);
    for (;;) {
      const found = this.allocate(w, h);
      if (found) {
        const [shelf, x0] = found;
        const slot = { page: shelf.page, x: x0 + ATLAS_PAD, y: shelf.y + ATLAS_PAD, width, height };
        this.entries.set(key, { slot, shelf, x0, x1: x0 + w, usedIn: frame });
        return slot;
      }
      const oldest = this.entries.entries().next().value;
      if (!oldest || oldest[1].usedIn === frame) return null;
      this.release(oldest[0]);
    }
  }

  private allocate(w: number, h: number): [Shelf, number] | null {
    for (const shelf of this.shelves) {
      const fits = shelf.used === 0 ? h <= shelf.capacity : h <= shelf.height && h > shelf.height * SHELF_FIT;
      if (!fits) continue;
      for (const span of shelf.free) {
        if (span[1] - span[0] < w) continue;
        const x0 = span[0];
        span[0] += w;
        if (span[0] === span[1]) shelf.free.splice(shelf.free.indexOf(span), 1);
        if (shelf.used++ === 0) shelf.height = h;
        return [shelf, x0];
      }
    }
    let page = this.pageTop.findIndex((top) => top + h <= this.pageHeight);
    if (page < 0) {
      if (this.pageTop.length >= this.maxPages) return null;
      page = this.pageTop.push(0) - 1;
    }
    const shelf: Shelf = { page, y: this.pageTop[page], capacity: h, height: h, free: [[w, this.pageWidth]], used: 1 };
    if (w === this.pageWidth) shelf.free = [];
    this.pageTop[page] += h;
    this.shelves.push(shelf);
    return [shelf, 0];
  }

  private release(key: string): void {
    const e = this.entries.get(key);
    if (!e) return;
    this.entries.delete(key);
    const shelf = e.shelf;
    if (--shelf.used === 0) {
      this.reclaim(shelf);
      return;
    }
    const free = shelf.free;
    let i = 0;
    while (i < free.length && free[i][0] < e.x0) i++;
    const before = free[i - 1];
    const after = free[i];
    if (before && before[1] === e.x0 && after && after[0] === e.x1) {
      before[1] = after[1];
      free.splice(i, 1);
    } else if (before && before[1] === e.x0) {
      before[1] = e.x1;
    } else if (after && after[0] === e.x1) {
      after[0] = e.x0;
    } else {
      free.splice(i, 0, [e.x0, e.x1]);
    }
  }

  /**
   * An emptied shelf joins the empty shelves next to it, and gives its rows back to the page when
   * it is the last: pictures of another height can then have them.
   */
  private reclaim(shelf: Shelf): void {
    const empty = (s: Shelf | undefined) => s !== undefined && s.used === 0 && s.page === shelf.page;
    const byRow = (y: number) => this.shelves.find((s) => s.page === shelf.page && s.y === y);
    let below = byRow(shelf.y + shelf.capacity);
    while (empty(below)) {
      shelf.capacity += below!.capacity;
      this.shelves.splice(this.shelves.indexOf(below!), 1);
      below = byRow(shelf.y + shelf.capacity);
    }
    let above = this.shelves.find((s) => s.page === shelf.page && s.y + s.capacity === shelf.y);
    while (empty(above)) {
      above!.capacity += shelf.capacity;
      this.shelves.splice(this.shelves.indexOf(shelf), 1);
      shelf = above!;
      above = this.shelves.find((s) => s.page === shelf.page && s.y + s.capacity === shelf.y);
    }
    shelf.height = shelf.capacity;
    shelf.free = [[0, this.pageWidth]];
    if (shelf.y + shelf.capacity === this.pageTop[shelf.page]) {
      this.pageTop[shelf.page] = shelf.y;
      this.shelves.splice(this.shelves.indexOf(shelf), 1);
    }
  }
}
