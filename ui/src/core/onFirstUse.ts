// A value made once, when it is first asked for: a script loaded with the first use of its
// feature rather than with the page. A failed attempt is forgotten, so the next use tries again.

export function onFirstUse<T>(make: () => Promise<T>): () => Promise<T> {
  let made: Promise<T> | null = null;
  return () => {
    made ??= make().catch((error: unknown) => {
      made = null;
      throw error;
    });
    return made;
  };
}
