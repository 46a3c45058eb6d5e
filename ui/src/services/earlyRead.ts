// A read sent at start-up, once the workspace database is open, ahead of its first use: the
// host reads while the page is still loading and drawing. Its first use takes the answer only
// while the page has issued no write since it was sent (the answer is then what a read sent
// at that moment would give); otherwise, or once dropped, the user reads afresh.

import { openDatabase, writesIssued } from "../db/database";

export class EarlyRead<T> {
  private sent: { answer: T; writes: number } | null = null;
  /** The database is being opened for the read. */
  private opening = false;
  /** Raised when the read is taken or dropped: an opening that ends after it sends nothing. */
  private turn = 0;

  constructor(private readonly send: () => T) {}

  /** Sends the read once the database is open; without a workspace nothing is read. */
  start(): void {
    if (this.sent || this.opening) return;
    this.opening = true;
    const asked = this.turn;
    const opened = (available: boolean) => {
      this.opening = false;
      if (available && asked === this.turn) this.sent = { answer: this.send(), writes: writesIssued() };
    };
    openDatabase().then(
      (state) => opened(state.available),
      () => opened(false),
    );
  }

  /** The early answer, once: null when none was sent or a write was issued since. */
  take(): T | null {
    const sent = this.sent;
    this.drop();
    return sent && sent.writes === writesIssued() ? sent.answer : null;
  }

  /** Forgets the read (a first use later reads afresh). */
  drop(): void {
    this.sent = null;
    this.turn++;
  }
}
