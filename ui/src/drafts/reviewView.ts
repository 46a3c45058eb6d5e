// Which form the draft reviews take, kept in the web view's local storage for every card.

export type ReviewView = "map" | "list";

export const REVIEW_VIEW_KEY = "corvel.draftReview.view";

export function readReviewView(): ReviewView {
  try {
    return localStorage.getItem(REVIEW_VIEW_KEY) === "list" ? "list" : "map";
  } catch {
    return "map";
  }
}

export function storeReviewView(view: ReviewView): void {
  try {
    localStorage.setItem(REVIEW_VIEW_KEY, view);
  } catch {
    // Storage refused: the choice holds for this card only.
  }
}
