-- node search terms
ALTER TABLE `node` ADD `search_terms` text DEFAULT '[]' NOT NULL;
