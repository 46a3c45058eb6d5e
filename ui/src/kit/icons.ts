// The icon set: 24 by 24 line drawings, stroked in the current text colour.

type Shape =
  | readonly ["path", string]
  | readonly ["circle", number, number, number]
  | readonly ["rect", number, number, number, number, number];

export const ICONS = {
  search: [["circle", 11, 11, 7], ["path", "M16.2 16.2 21 21"]],
  memo: [["rect", 5, 3, 14, 18, 2], ["path", "M9 8h6M9 12h6M9 16h3.5"]],
  drafts: [
    ["path", "M4 13h4l1.5 2.5h5L16 13h4"],
    ["path", "M4 13l2.4-7.4A2.2 2.2 0 0 1 8.5 4h7a2.2 2.2 0 0 1 2.1 1.6L20 13v5a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z"],
  ],
  tagsLinks: [["path", "M9.5 4 7.5 20M16.5 4l-2 16M4.5 9h16M3.5 15h16"]],
  settings: [
    ["path", "M4 6h3M11 6h9M4 12h9M17 12h3M4 18h1M9 18h11"],
    ["circle", 9, 6, 2],
    ["circle", 15, 12, 2],
    ["circle", 7, 18, 2],
  ],
  sparkle: [
    ["path", "M11 4l1.7 5a2 2 0 0 0 1.3 1.3l5 1.7-5 1.7a2 2 0 0 0-1.3 1.3L11 20l-1.7-5A2 2 0 0 0 8 13.7L3 12l5-1.7A2 2 0 0 0 9.3 9z"],
    ["path", "M19 3v4M17 5h4"],
  ],
  lock: [["rect", 5, 11, 14, 10, 2], ["path", "M8 11V7.5a4 4 0 0 1 8 0V11"]],
  key: [["circle", 7.5, 15.5, 4.5], ["path", "M10.7 12.3 19 4l2 2M16.5 6.5l2.2 2.2"]],
  unlock: [["rect", 5, 11, 14, 10, 2], ["path", "M8 11V7.5a4 4 0 0 1 7.8-1.3"]],
  list: [["path", "M9 6h11M9 12h11M9 18h11M4 6h1M4 12h1M4 18h1"]],
  pin: [["path", "M9 3.5h6l-1 5.5 3 3V14H7v-2l3-3z"], ["path", "M12 14v6.5"]],
  mapPin: [["path", "M12 21s-7-6-7-11.5a7 7 0 0 1 14 0C19 15 12 21 12 21z"], ["circle", 12, 9.5, 2.5]],
  timeline: [["path", "M4 4v16M8 7h9M10 12h10M8 17h6"]],
  graph: [
    ["circle", 6, 6, 2.5],
    ["circle", 18, 8, 2.5],
    ["circle", 9, 18, 2.5],
    ["path", "M8.5 6.4l7 1.2M6.8 8.4l1.4 7.2M16.4 10l-5.6 6.2"],
  ],
  tag: [
    ["path", "M3 12.2V5a2 2 0 0 1 2-2h7.2a2 2 0 0 1 1.4.6l7.2 7.2a2 2 0 0 1 0 2.8l-7 7a2 2 0 0 1-2.8 0l-7.4-7.4a2 2 0 0 1-.6-1z"],
    ["circle", 7.5, 7.5, 1.5],
  ],
  link: [
    ["path", "M10 14a4.5 4.5 0 0 0 6.4 0l3-3A4.5 4.5 0 0 0 13 4.6l-1.2 1.2"],
    ["path", "M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"],
  ],
  calendar: [["rect", 3.5, 5, 17, 15.5, 2], ["path", "M3.5 10h17M8 3v4M16 3v4"]],
  externalLink: [["path", "M14 4h6v6M20 4l-9 9M18 14v4a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4"]],
  plus: [["path", "M12 5v14M5 12h14"]],
  x: [["path", "M6 6l12 12M18 6 6 18"]],
  "chevron-down": [["path", "M6 9l6 6 6-6"]],
  "chevron-left": [["path", "M15 6l-6 6 6 6"]],
  "panel-left": [["rect", 3, 4, 18, 16, 2], ["path", "M9 4v16"]],
  "panel-right": [["rect", 3, 4, 18, 16, 2], ["path", "M15 4v16"]],
  "chevron-right": [["path", "M9 6l6 6-6 6"]],
  file: [["path", "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"], ["path", "M14 3v5h5"]],
  youtube: [
    ["path", "M2.5 12c0-3 .3-4.6.8-5.3.5-.8 1.3-1.2 2.4-1.3C7.3 5.2 9.6 5 12 5s4.7.2 6.3.4c1.1.1 1.9.5 2.4 1.3.5.7.8 2.3.8 5.3s-.3 4.6-.8 5.3c-.5.8-1.3 1.2-2.4 1.3-1.6.2-3.9.4-6.3.4s-4.7-.2-6.3-.4c-1.1-.1-1.9-.5-2.4-1.3-.5-.7-.8-2.3-.8-5.3z"],
    ["path", "M10 9l5 3-5 3z"],
  ],
  video: [["rect", 2.5, 6, 13, 12, 2], ["path", "M15.5 10.5 21 7.5v9l-5.5-3"]],
  play: [["path", "M7 4.5v15l12.5-7.5z"]],
  briefcase: [["rect", 3, 7, 18, 13, 2], ["path", "M8 7V5a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2M3 13h18"]],
  arrowRight: [["path", "M5 12h14M13 6l6 6-6 6"]],
  arrowLeft: [["path", "M19 12H5M11 6l-6 6 6 6"]],
  swap: [["path", "M7 4 3 8l4 4M3 8h14M17 12l4 4-4 4M21 16H7"]],
  check: [["path", "M5 12.5l4.5 4.5L19 7"]],
  pen: [["path", "M16.5 3.5a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4z"], ["path", "M14.5 5.5l3 3"]],
  globe: [
    ["circle", 12, 12, 9],
    ["path", "M3 12h18M12 3c2.5 2.5 3.8 5.5 3.8 9s-1.3 6.5-3.8 9c-2.5-2.5-3.8-5.5-3.8-9S9.5 5.5 12 3z"],
  ],
  eye: [["path", "M2.5 12S6 5 12 5s9.5 7 9.5 7-3.5 7-9.5 7-9.5-7-9.5-7z"], ["circle", 12, 12, 3]],
  "eye-off": [
    ["path", "M3 3l18 18"],
    ["path", "M10.6 5.1A9.7 9.7 0 0 1 12 5c6 0 9.5 7 9.5 7a17 17 0 0 1-2.6 3.5M6.6 6.6C3.9 8.3 2.5 12 2.5 12s3.5 7 9.5 7a9.3 9.3 0 0 0 5.4-1.6"],
    ["path", "M9.9 9.9a3 3 0 0 0 4.2 4.2"],
  ],
  circle: [["circle", 12, 12, 8]],
  download: [["path", "M12 4v11M7 10l5 5 5-5M5 20h14"]],
  alert: [
    ["path", "M10.3 4.2 2.7 17.5a2 2 0 0 0 1.7 3h15.2a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z"],
    ["path", "M12 9.5v4M12 17h.01"],
  ],
  trash: [
    ["path", "M4 7h16M10 11v6M14 11v6"],
    ["path", "M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4.5A1.5 1.5 0 0 1 10.5 3h3A1.5 1.5 0 0 1 15 4.5V7"],
  ],
  terminal: [["rect", 3, 4, 18, 16, 2], ["path", "M7 9l3 3-3 3M12.5 15H17"]],
  clock: [["circle", 12, 12, 9], ["path", "M12 7v5l3 2"]],
  image: [["rect", 3, 4, 18, 16, 2], ["circle", 9, 9.5, 1.5], ["path", "M21 15l-4.5-4.5L6 20"]],
  copy: [["rect", 8, 8, 13, 13, 2], ["path", "M16 8V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h3"]],
} as const satisfies Record<string, readonly Shape[]>;

export type IconName = keyof typeof ICONS;

export function isIconName(name: string): name is IconName {
  return Object.prototype.hasOwnProperty.call(ICONS, name);
}
