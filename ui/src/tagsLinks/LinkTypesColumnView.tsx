// The Link types column: one card per link type, edited in place.

import { useMemo, type CSSProperties } from "react";
import { useStore } from "../core/store";
import type { EdgeTypeRecord } from "../services/edgeType.service";
import type { VocabularyColumn } from "./columns";
import { ColumnFrame } from "./ColumnFrame";
import { DeleteControl } from "./DeleteControl";
import { ColorInput, HiddenCount, InlineInput, NAME_MAX, UsageButton } from "./fields";
import { searchLinkTypes } from "./model";
import { TEXTS } from "./texts";

const L = TEXTS.linkTypes;

function LinkTypeCard({
  type,
  column,
  uses,
  hidden,
  onFilter,
}: {
  type: EdgeTypeRecord;
  column: VocabularyColumn<EdgeTypeRecord>;
  uses: number;
  hidden: number | undefined;
  onFilter: () => void;
}) {
  return (
    <li className="tl-card" data-testid="tl-card" data-edge-type-id={type.id} style={{ "--tag-color": type.colorHex } as CSSProperties}>
      <div className="tl-card__row">
        <span className="tl-card__dot">
          <ColorInput
            className="tl-card__color"
            value={type.colorHex}
            title={L.editColor}
            label={TEXTS.colorOf(type.name)}
            onChange={(color) => void column.recolor(type.id, color)}
          />
        </span>
        <InlineInput
          className="tl-card__name"
          value={type.name}
          label={L.namePlaceholder}
          maxLength={NAME_MAX}
          onCommit={(text) => column.rename(type.id, text)}
        />
        <UsageButton count={uses} text={L.uses(uses)} label={L.usesLabel(uses, type.name)} title={L.usesTitle(type.name)} onClick={onFilter} />
        <HiddenCount count={hidden} title={L.hidden} />
        <DeleteControl
          name={type.name}
          kind="link type"
          risk={() => column.risk(type.id)}
          hiddenUses={() => column.state.hiddenUsage.get(type.id) ?? 0}
          onDelete={() => column.remove(type.id)}
        />
      </div>
      <InlineInput
        className="tl-description"
        value={type.description ?? ""}
        placeholder={TEXTS.descriptionPlaceholder}
        label={TEXTS.descriptionPlaceholder}
        onCommit={(text) => column.describe(type.id, text)}
      />
    </li>
  );
}

export function LinkTypesColumnView({
  column,
  unlocked,
  onFilterByEdgeType,
}: {
  column: VocabularyColumn<EdgeTypeRecord>;
  unlocked: boolean;
  onFilterByEdgeType: (edgeTypeId: string) => void;
}) {
  const state = useStore(column.store);
  const shown = useMemo(() => searchLinkTypes(state.entries, state.query), [state.entries, state.query]);
  return (
    <ColumnFrame column={column} texts={L} shown={shown.length} testId="tl-link-types">
      <ul className="tl-cards">
        {shown.map((type) => (
          <LinkTypeCard
            key={type.id}
            type={type}
            column={column}
            uses={state.usage.get(type.id) ?? 0}
            hidden={unlocked ? state.hiddenUsage.get(type.id) : undefined}
            onFilter={() => onFilterByEdgeType(type.id)}
          />
        ))}
      </ul>
    </ColumnFrame>
  );
}
