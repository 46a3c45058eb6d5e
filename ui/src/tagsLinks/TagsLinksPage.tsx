// The "Tags & links" section: tags with their implications on the left, link types on the
// right, both edited in place.

import { useEffect, useMemo } from "react";
import { usePort } from "../core/port";
import { vault } from "../app/ports";
import { useStore } from "../core/store";
import type { TagsLinksPageProps } from "../app/hostedProps";
import { edgeTypeVocabulary, type EdgeTypeRecord } from "../services/edgeType.service";
import { tagVocabulary } from "../services/tag.service";
import { TagsColumn, VocabularyColumn } from "./columns";
import { LinkTypesColumnView } from "./LinkTypesColumnView";
import { TagsColumnView } from "./TagsColumnView";
import { TEXTS } from "./texts";
import "./tags-links.css";

export function TagsLinksPage({ onFilterByTag, onFilterByEdgeType }: TagsLinksPageProps) {
  const feature = usePort(vault);
  const status = useStore(feature.session.status);
  const { tags, linkTypes } = useMemo(() => {
    const unlocked = () => feature.session.status.get().unlocked;
    const hidden = feature.vocabulary;
    return {
      tags: new TagsColumn(tagVocabulary, {
        unlocked,
        anyHidden: hidden.anyHidden,
        counts: hidden.tagCounts,
        forget: hidden.forgetTag,
      }),
      linkTypes: new VocabularyColumn<EdgeTypeRecord>(edgeTypeVocabulary, {
        unlocked,
        anyHidden: hidden.anyHidden,
        counts: hidden.linkTypeCounts,
        forget: hidden.forgetLinkType,
      }),
    };
  }, [feature]);

  useEffect(() => {
    void tags.load();
    void linkTypes.load();
  }, [tags, linkTypes]);

  useEffect(() => {
    void tags.vaultChanged(status.unlocked);
    void linkTypes.vaultChanged(status.unlocked);
  }, [tags, linkTypes, status.unlocked]);

  return (
    <div className="tl-page" data-testid="tags-links-page">
      <header className="tl-page__head">
        <h1 className="tl-page__title">{TEXTS.title}</h1>
        <p className="tl-page__lead">{TEXTS.lead}</p>
      </header>
      <div className="tl-page__columns">
        <TagsColumnView column={tags} unlocked={status.unlocked} onFilterByTag={onFilterByTag} />
        <LinkTypesColumnView column={linkTypes} unlocked={status.unlocked} onFilterByEdgeType={onFilterByEdgeType} />
      </div>
    </div>
  );
}
