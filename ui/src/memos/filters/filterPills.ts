// The pills the filter bar shows for a filter record, in their order, with their texts.

import type { IconName } from "../../kit/icons";
import { formatDate } from "../../services/node.service";
import {
  PRESENCE_FLAGS,
  localDay,
  addId,
  type FilterState,
  type PresenceFlag,
} from "./filterState";

export interface FilterOption {
  id: string;
  name: string;
  colorHex: string;
  /** Loaded memos carrying the tag, or loaded links of the type. */
  count: number;
}

export interface Pill {
  key: string;
  icon: IconName;
  label: string;
  /** Value pills show "<label>:" and the value with a "not" toggle; presence pills neither. */
  value: string | null;
  negated: boolean;
  negate: (() => FilterState) | null;
  remove: () => FilterState;
}

const PRESENCE_PILLS: Record<PresenceFlag, { icon: IconName; label: string }> = {
  hasDate: { icon: "calendar", label: "Has a date" },
  noDate: { icon: "calendar", label: "Without a date" },
  hasLocation: { icon: "mapPin", label: "Has a location" },
  noLocation: { icon: "mapPin", label: "Without a location" },
  hasUrl: { icon: "externalLink", label: "Has a URL" },
  noUrl: { icon: "externalLink", label: "Without a URL" },
  hasFile: { icon: "file", label: "Has a file" },
  noFile: { icon: "file", label: "Without a file" },
  hasTags: { icon: "tag", label: "Has tags" },
  noTags: { icon: "tag", label: "Without tags" },
  hasLinks: { icon: "link", label: "Has links" },
  noLinks: { icon: "link", label: "Without links" },
};

export function presenceLabel(flag: PresenceFlag): string {
  return PRESENCE_PILLS[flag].label;
}

export function presenceIcon(flag: PresenceFlag): IconName {
  return PRESENCE_PILLS[flag].icon;
}

/** One end of a date range as DD/MM/YYYY; a text that is no real day is shown as written. */
function dateEnd(text: string): string {
  const day = localDay(text);
  return day ? formatDate(day) : text;
}

export function dateRangeText(range: { from: string; to: string }): string {
  if (range.from && range.to) return `${dateEnd(range.from)} – ${dateEnd(range.to)}`;
  if (range.from) return `From ${dateEnd(range.from)}`;
  if (range.to) return `Until ${dateEnd(range.to)}`;
  return "Any date";
}

/**
 * The pills of a filter (the focus pill aside): the committed query, chosen and excluded
 * tags, chosen and excluded link types, date, place, source, then the presence flags.
 */
export function pillsOf(
  f: FilterState,
  committedQuery: string | null,
  tagName: (id: string) => string,
  edgeTypeName: (id: string) => string,
): Pill[] {
  const pills: Pill[] = [];
  if (committedQuery !== null && committedQuery !== "")
    pills.push({
      key: "query",
      icon: "search",
      label: "Search",
      value: committedQuery,
      negated: f.queryNegate,
      negate: () => ({ ...f, queryNegate: !f.queryNegate }),
      remove: () => ({ ...f, query: "", queryNegate: false }),
    });
  // The "not" toggle moves an id between the chosen and the excluded set.
  const idPills = (
    ids: readonly string[],
    chosen: "tagIds" | "edgeTypeIds",
    excluded: "excludeTagIds" | "excludeEdgeTypeIds",
    negated: boolean,
    kind: "tag" | "linktype",
  ) => {
    for (const id of ids)
      pills.push({
        key: `${kind}:${negated ? "not:" : ""}${id}`,
        icon: kind === "tag" ? "tag" : "link",
        label: kind === "tag" ? "Tag" : "Link",
        value: kind === "tag" ? tagName(id) : edgeTypeName(id),
        negated,
        negate: () => {
          const [from, to] = negated ? [excluded, chosen] : [chosen, excluded];
          return { ...f, [from]: f[from].filter((x) => x !== id), [to]: addId(f[to], id) };
        },
        remove: () => {
          const from = negated ? excluded : chosen;
          return { ...f, [from]: f[from].filter((x) => x !== id) };
        },
      });
  };
  idPills(f.tagIds, "tagIds", "excludeTagIds", false, "tag");
  idPills(f.excludeTagIds, "tagIds", "excludeTagIds", true, "tag");
  idPills(f.edgeTypeIds, "edgeTypeIds", "excludeEdgeTypeIds", false, "linktype");
  idPills(f.excludeEdgeTypeIds, "edgeTypeIds", "excludeEdgeTypeIds", true, "linktype");
  if (f.date !== null)
    pills.push({
      key: "date",
      icon: "calendar",
      label: "Date",
      value: dateRangeText(f.date),
      negated: f.dateNegate,
      negate: () => ({ ...f, dateNegate: !f.dateNegate }),
      remove: () => ({ ...f, date: null, dateNegate: false }),
    });
  if (f.location !== "")
    pills.push({
      key: "place",
      icon: "mapPin",
      label: "Place",
      value: f.location,
      negated: f.locationNegate,
      negate: () => ({ ...f, locationNegate: !f.locationNegate }),
      remove: () => ({ ...f, location: "", locationNegate: false }),
    });
  if (f.url !== "")
    pills.push({
      key: "domain",
      icon: "globe",
      label: "Source",
      value: f.url,
      negated: f.urlNegate,
      negate: () => ({ ...f, urlNegate: !f.urlNegate }),
      remove: () => ({ ...f, url: "", urlNegate: false }),
    });
  for (const flag of PRESENCE_FLAGS)
    if (f[flag])
      pills.push({
        key: flag,
        icon: PRESENCE_PILLS[flag].icon,
        label: PRESENCE_PILLS[flag].label,
        value: null,
        negated: false,
        negate: null,
        remove: () => ({ ...f, [flag]: false }),
      });
  return pills;
}
