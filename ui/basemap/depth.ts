// How deep the embedded world archive goes. The interface's map style reads it too, so its
// source overzooms the deepest tiles past it rather than asking for tiles that are not there.
export const MAX_ZOOM = 6;
