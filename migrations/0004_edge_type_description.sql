-- edge type description
ALTER TABLE `edge_type` ADD `description` text;
