// The memo detail.
export { MemoDetail } from "./MemoDetail";
