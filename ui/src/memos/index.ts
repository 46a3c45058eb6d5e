// The memo browser and the pieces other features reuse.
export { MemoBrowser } from "./MemoBrowser";
export { readMemoDataEarly } from "./loadMemos";
export { TagChip, type TagChipProps } from "../kit/tags/TagChip";
export { TagPicker, type TagPickerProps, type PickerTag } from "../kit/tags/TagPicker";
export type { MemoRow, CoverImage } from "./memoRow";
export { EMPTY_FILTER, applyFilter, isFilterActive, focusNeighbourhood, type FilterState } from "./filters/filterState";
