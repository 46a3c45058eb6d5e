// A ref that always holds the latest value: for handlers that must not change identity.

import { useRef } from "react";

export function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
