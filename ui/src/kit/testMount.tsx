// For view tests in happy-dom: one view mounted in the document, with its pending work let run.
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let box: HTMLDivElement | null = null;

/** Lets the view's promises and effects run to rest. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 8; i++) await act(async () => new Promise((done) => setTimeout(done, 0)));
}

export async function mountView(node: ReactNode): Promise<HTMLDivElement> {
  box = document.createElement("div");
  document.body.append(box);
  root = createRoot(box);
  await act(async () => root!.render(node));
  await settle();
  return box;
}

export async function unmountView(): Promise<void> {
  const mounted = root;
  if (mounted) await act(async () => mounted.unmount());
  box?.remove();
  root = null;
  box = null;
}

export async function press(element: Element | undefined): Promise<void> {
  if (!element) throw new Error("nothing to press");
  await act(async () => (element as HTMLElement).click());
  await settle();
}
