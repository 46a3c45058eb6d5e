// The two columns' state and operations, apart from how they are drawn. Every operation
// clears the error first and sets it to the failure's text when it fails; the lists change
// only on success.

import { createStore, type Store } from "../core/store";
import { randomPaletteColor } from "../services/palette";
import {
  addImpliedTag,
  listImpliedTags,
  removeImpliedTag,
  type Implication,
} from "../services/impliedTag.service";
import type { VocabularyRecord, VocabularyService } from "../services/vocabulary.service";
import { deleteRisk, failureText, sortByName, type DeleteRisk } from "./model";

export interface Draft {
  name: string;
  colorHex: string;
  description: string;
}

export interface ColumnState<R extends VocabularyRecord> {
  entries: R[];
  /** Entry id to its number of uses. */
  usage: Map<string, number>;
  /** Entry id to the number of hidden memos using it; empty while the vault is locked. */
  hiddenUsage: Map<string, number>;
  hasHidden: boolean;
  loading: boolean;
  error: string | null;
  query: string;
  draft: Draft | null;
  busy: boolean;
}

export interface TagsColumnState<R extends VocabularyRecord> extends ColumnState<R> {
  implications: Implication[];
}

/** What a column needs of hidden memos (the vault's part). */
export interface HiddenSide {
  unlocked(): boolean;
  anyHidden(): Promise<boolean>;
  counts(): Promise<Map<string, number>>;
  forget(id: string): Promise<void>;
}

function emptyState<R extends VocabularyRecord>(): ColumnState<R> {
  return {
    entries: [],
    usage: new Map(),
    hiddenUsage: new Map(),
    hasHidden: false,
    loading: true,
    error: null,
    query: "",
    draft: null,
    busy: false,
  };
}

const blankToNull = (text: string) => (text.trim() === "" ? null : text.trim());

export class VocabularyColumn<R extends VocabularyRecord, S extends ColumnState<R> = ColumnState<R>> {
  readonly store: Store<S>;
  // Counts read for a vault state that has changed since are dropped.
  private hiddenRead = 0;

  constructor(
    protected readonly service: VocabularyService<R>,
    protected readonly hidden: HiddenSide,
    initial?: S,
  ) {
    this.store = createStore<S>(initial ?? (emptyState<R>() as S));
  }

  get state(): S {
    return this.store.get();
  }

  protected patch(changes: Partial<S>): void {
    this.store.update((s) => ({ ...s, ...changes }));
  }

  /** Runs one operation: clears the error, and on failure sets it and answers undefined. */
  protected async attempt<T>(work: () => Promise<T>): Promise<T | undefined> {
    this.patch({ error: null } as Partial<S>);
    try {
      return await work();
    } catch (error) {
      this.patch({ error: failureText(error) } as Partial<S>);
      return undefined;
    }
  }

  /** Extra lists a kind reads with its entries. */
  protected async loadMore(): Promise<Partial<S>> {
    return {};
  }

  async load(): Promise<void> {
    this.patch({ loading: true, error: null } as Partial<S>);
    try {
      const [entries, usage, hasHidden, more] = await Promise.all([
        this.service.list(),
        this.service.usageCounts(),
        this.hidden.anyHidden(),
        this.loadMore(),
      ]);
      this.patch({ entries: sortByName(entries), usage, hasHidden, ...more } as Partial<S>);
    } catch (error) {
      this.patch({ error: failureText(error) } as Partial<S>);
    } finally {
      this.patch({ loading: false } as Partial<S>);
    }
  }

  /** Reads the hidden counts when the vault is unlocked, empties them when it is locked. */
  async vaultChanged(unlocked: boolean): Promise<void> {
    const read = ++this.hiddenRead;
    if (!unlocked) {
      this.patch({ hiddenUsage: new Map() } as Partial<S>);
      return;
    }
    try {
      const counts = await this.hidden.counts();
      if (read === this.hiddenRead) this.patch({ hiddenUsage: counts } as Partial<S>);
    } catch (error) {
      if (read === this.hiddenRead) this.patch({ error: failureText(error) } as Partial<S>);
    }
  }

  setQuery(query: string): void {
    this.patch({ query } as Partial<S>);
  }

  openDraft(): void {
    this.patch({ error: null, draft: { name: "", colorHex: randomPaletteColor(), description: "" } } as Partial<S>);
  }

  editDraft(changes: Partial<Draft>): void {
    const draft = this.state.draft;
    if (draft) this.patch({ draft: { ...draft, ...changes } } as Partial<S>);
  }

  closeDraft(): void {
    this.patch({ draft: null } as Partial<S>);
  }

  private added(entry: R): void {
    this.patch({ entries: sortByName([...this.state.entries, entry]) } as Partial<S>);
  }

  private replaced(entry: R): void {
    this.patch({ entries: sortByName(this.state.entries.map((e) => (e.id === entry.id ? entry : e))) } as Partial<S>);
  }

  private async create(input: { name: string; colorHex: string; description: string | null }): Promise<R | undefined> {
    this.patch({ busy: true } as Partial<S>);
    try {
      const entry = await this.attempt(() => this.service.create(input));
      if (entry) this.added(entry);
      return entry;
    } finally {
      this.patch({ busy: false } as Partial<S>);
    }
  }

  /** Saves the create form: its name, colour and trimmed description (null when empty). */
  async saveDraft(): Promise<R | undefined> {
    const draft = this.state.draft;
    if (!draft || this.state.busy) return undefined;
    const entry = await this.create({ name: draft.name, colorHex: draft.colorHex, description: blankToNull(draft.description) });
    if (entry) this.closeDraft();
    return entry;
  }

  /** Whether Enter in the search creates an entry named after it (given how many it shows). */
  canCreateFromQuery(shown: number): boolean {
    const s = this.state;
    return !s.loading && s.query.trim() !== "" && shown === 0 && !s.busy;
  }

  /** Creates an entry named after the trimmed query, with a palette colour; clears the query. */
  async createFromQuery(): Promise<R | undefined> {
    const name = this.state.query.trim();
    if (name === "" || this.state.busy) return undefined;
    const entry = await this.create({ name, colorHex: randomPaletteColor(), description: null });
    if (entry) this.setQuery("");
    return entry;
  }

  /** A trimmed new name that is neither empty nor the old one updates the entry. */
  async rename(id: string, name: string): Promise<void> {
    const current = this.state.entries.find((e) => e.id === id);
    const next = name.trim();
    if (!current || next === "" || next === current.name) return;
    const entry = await this.attempt(() => this.service.update({ id, name: next }));
    if (entry) this.replaced(entry);
  }

  async recolor(id: string, colorHex: string): Promise<void> {
    const entry = await this.attempt(() => this.service.update({ id, colorHex }));
    if (entry) this.replaced(entry);
  }

  /** A trimmed text that differs from the stored one (none counting as empty) updates it;
   *  an empty one is stored as none. */
  async describe(id: string, text: string): Promise<void> {
    const current = this.state.entries.find((e) => e.id === id);
    const next = text.trim();
    if (!current || next === (current.description ?? "")) return;
    const entry = await this.attempt(() => this.service.update({ id, description: next === "" ? null : next }));
    if (entry) this.replaced(entry);
  }

  risk(id: string): DeleteRisk {
    return deleteRisk(this.hidden.unlocked(), this.state.hiddenUsage.get(id) ?? 0, this.state.hasHidden);
  }

  /** What else goes with a deleted entry. */
  protected dropped(id: string): Partial<S> {
    const usage = new Map(this.state.usage);
    const hiddenUsage = new Map(this.state.hiddenUsage);
    usage.delete(id);
    hiddenUsage.delete(id);
    return { usage, hiddenUsage } as Partial<S>;
  }

  /** Takes the entry from hidden memos first (while the vault is unlocked), then deletes it. */
  async remove(id: string): Promise<boolean> {
    const done = await this.attempt(async () => {
      if (this.hidden.unlocked()) await this.hidden.forget(id);
      await this.service.remove(id);
      return true;
    });
    if (!done) return false;
    this.patch({ entries: this.state.entries.filter((e) => e.id !== id), ...this.dropped(id) } as Partial<S>);
    return true;
  }
}

export class TagsColumn<R extends VocabularyRecord> extends VocabularyColumn<R, TagsColumnState<R>> {
  constructor(service: VocabularyService<R>, hidden: HiddenSide) {
    super(service, hidden, { ...emptyState<R>(), implications: [] });
  }

  protected override async loadMore(): Promise<Partial<TagsColumnState<R>>> {
    return { implications: await listImpliedTags() };
  }

  protected override dropped(id: string): Partial<TagsColumnState<R>> {
    return {
      ...super.dropped(id),
      implications: this.state.implications.filter((p) => p.tagId !== id && p.impliedId !== id),
    };
  }

  /** Adds the implication; the service back-fills the memos, so the usage is read again. */
  async addImplication(tagId: string, impliedId: string): Promise<void> {
    const pair = await this.attempt(() => addImpliedTag({ tagId, impliedId }));
    if (!pair) return;
    this.patch({ implications: [...this.state.implications, { tagId, impliedId }] });
    const usage = await this.attempt(() => this.service.usageCounts());
    if (usage) this.patch({ usage });
  }

  async removeImplication(tagId: string, impliedId: string): Promise<void> {
    const pair = await this.attempt(() => removeImpliedTag({ tagId, impliedId }));
    if (pair)
      this.patch({ implications: this.state.implications.filter((p) => !(p.tagId === tagId && p.impliedId === impliedId)) });
  }
}
