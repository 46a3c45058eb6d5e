// @vitest-environment happy-dom
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { CorvelCalendar, type CalendarRange } from "./CorvelCalendar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
beforeEach(() => {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const dayButtons = () => [...host.querySelectorAll<HTMLButtonElement>(".rdp-day_button")];

test("weeks start on Monday, only the month's own days show, the caption spans 1920 to 2100", () => {
  act(() => root.render(<CorvelCalendar mode="single" selected={new Date(2031, 4, 15, 9, 30)} onSelect={() => {}} />));
  expect(host.querySelector(".corvel-calendar")).not.toBeNull();
  const weekdays = [...host.querySelectorAll("th[aria-label]")].map((th) => th.getAttribute("aria-label"));
  expect(weekdays).toEqual(["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]);
  expect(dayButtons()).toHaveLength(31);
  expect(host.querySelector('[role="grid"]')?.getAttribute("aria-label")).toBe("May 2031");
  expect(host.querySelector("nav")?.getAttribute("aria-label")).toBe("Navigation bar");
  const years = [...host.querySelectorAll<HTMLOptionElement>('select[aria-label="Choose the Year"] option')].map((o) => o.value);
  expect([years[0], years[years.length - 1]]).toEqual(["1920", "2100"]);
  expect(host.querySelector('select[aria-label="Choose the Month"]')).not.toBeNull();
  expect(dayButtons()[14].getAttribute("aria-label")).toBe("Thursday, May 15th, 2031, selected");
});

test("single mode answers the picked day, and null when the selected day is picked again", () => {
  const onSelect = vi.fn();
  act(() => root.render(<CorvelCalendar mode="single" selected={new Date(2031, 4, 15)} onSelect={onSelect} />));
  act(() => dayButtons()[2].click());
  expect(onSelect).toHaveBeenLastCalledWith(new Date(2031, 4, 3));
  act(() => dayButtons()[14].click());
  expect(onSelect).toHaveBeenLastCalledWith(null);
});

test("range mode answers both ends, either of which may be missing", () => {
  const picks: CalendarRange[] = [];
  function Harness() {
    const [range, setRange] = useState<CalendarRange>({ from: null, to: null });
    return (
      <CorvelCalendar
        mode="range"
        defaultMonth={new Date(2031, 4, 1)}
        selected={range}
        onSelect={(r) => {
          picks.push(r);
          setRange(r);
        }}
      />
    );
  }
  act(() => root.render(<Harness />));
  act(() => dayButtons()[0].click());
  act(() => dayButtons()[2].click());
  expect(picks[0].from).toEqual(new Date(2031, 4, 1));
  expect(picks[picks.length - 1]).toEqual({ from: new Date(2031, 4, 1), to: new Date(2031, 4, 3) });
});
