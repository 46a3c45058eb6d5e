// Which section the Settings page marks while it scrolls, and where a section button scrolls to.

/** A section counts as reached once its top is at most this far below the body's top. */
export const SPY_OFFSET_PX = 80;
/** A section button leaves this much room above the section. */
export const SCROLL_GAP_PX = 8;

export interface SectionTop<K> {
  key: K;
  /** The section's top within the scrolled content. */
  top: number;
}

/** The last section, in order, whose top lies at or above the scroll position plus the offset. */
export function activeSectionAt<K>(sections: readonly SectionTop<K>[], scrollTop: number): K | null {
  let active: K | null = sections[0]?.key ?? null;
  for (const s of sections) if (s.top <= scrollTop + SPY_OFFSET_PX) active = s.key;
  return active;
}

/** The scroll position that puts a section's top just below the body's top. */
export function scrollTargetFor(sectionTop: number): number {
  return Math.max(0, sectionTop - SCROLL_GAP_PX);
}
