/** The identity of a link: two links with the same key are the same link. */
export const linkKey = (from: string, to: string, typeId: string) => `${from}|${to}|${typeId}`;
